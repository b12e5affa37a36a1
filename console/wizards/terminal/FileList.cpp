/*
 * Runs a modal dialog with the files of a server and returns the name picked, with a button to
 * upload another file first. Selecting, double-clicking and uploading all write to chosenFile,
 * which GetFile returns only if the dialog ends with OK. Fill resets that choice and reloads the
 * list, once before the dialog runs and again after each upload attempt.
 */
#include "FileList.h"

#include "BrevaneFileTransfer.h"
#include "ControlsIds.h"
#include "DataTable.h"
#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "FileHelpers.h"
#include "QtText.h"
#include "Server.h"
#include "UserPrompts.h"
#include "WizardSheet.h"

#include <QListWidget>
#include <QPushButton>

void FileList::Fill(QListWidget& list)
{
    list.clear();
    chosenFile.clear();
    CDataTable files;
    // No server, a failed command or a reply without a "File" column leaves both the list and the
    // choice empty.
    if (!m_server || !m_server->Execute("FileList", nullptr, &files)) return;
    const int64_t column = files.FindColumnIndex("File");
    if (column < 0) return;
    for (int64_t row = 0; row < files.GetRowCount(); ++row) list.addItem(ToQ(files.GetStringAt(row, column)));
    if (list.count() > 0) {
        // The first file becomes the choice, so OK without a click returns it.
        list.setCurrentRow(0);
        chosenFile = FromQ(list.item(0)->text());
    }
}

void FileList::Add(QDialog& dialog, QListWidget& list)
{
    const auto chosen = UserPrompts().ChooseFile(true, "", "", "");
    // A wizard ended while the picker was open uploads nothing to its server.
    if (!chosen || !m_server || InEndedWizard(&dialog)) return;
    // The transfer works on a copy; the search below still uses the name as it was picked.
    std::string path = *chosen;
    CBrevaneFileTransfer transfer(m_server, &dialog);
    // Installs only what was uploaded, but the list is refilled either way.
    if (transfer.UploadFile(path, nullptr)) transfer.InstallFile(path, "");
    Fill(list);
    const auto found = list.findItems(ToQ(GetFileNameFromPath(*chosen)), Qt::MatchExactly);
    // If the new file is not listed, the first entry chosen by Fill stands.
    if (!found.isEmpty()) {
        list.setCurrentItem(found.front());
        chosenFile = FromQ(found.front()->text());
    }
}

std::string FileList::GetFile()
{
    CDlgTemplateBuilder builder;
    BeginDialog(builder, IDD_FILE_LIST, QRect(0, 0, 200, 150), "Available Files", m_parent);
    builder.AddStatic("Files Available on Server " + (m_server ? m_server->GetName() : std::string()) + " :", 0,
                      QRect(7, 7, 186, 10), IDC_FILES_LABEL);
    auto& list = *static_cast<QListWidget*>(builder.AddItem(kListBoxClass, WS_CHILD | WS_VISIBLE | WS_VSCROLL,
                                                            QRect(7, 20, 186, 100), IDC_FILES));
    builder.AddButton("Add...", 0, QRect(7, 129, 50, 14), IDC_ADD);
    AddOkCancel(builder, 88, 129);
    const auto dialog = builder.Take();
    ConnectDialogButtons(*dialog);
    QObject::connect(&list, &QListWidget::currentTextChanged, dialog.get(), [this](const QString& text) {
        // An emptied list reports an empty text; Fill resets the choice itself.
        if (!text.isEmpty()) chosenFile = FromQ(text);
    });
    // Capturing the local dialog by reference holds because it runs and ends within this function.
    QObject::connect(&list, &QListWidget::itemDoubleClicked, dialog.get(), [this, &dialog](QListWidgetItem* item) {
        chosenFile = FromQ(item->text());
        dialog->done(IDOK);
    });
    QObject::connect(DialogItem<QPushButton>(*dialog, IDC_ADD), &QPushButton::clicked, dialog.get(),
                     [this, &dialog, &list] { Add(*dialog, list); });
    Fill(list);
    // Cancel returns an empty name, though chosenFile keeps the last selection.
    return UserPrompts().RunDialog(*dialog) == IDOK ? chosenFile : std::string();
}
