/*
 * Shows three views of a server's report files in one list control and installs or deletes entries
 * in the checked one. The Show methods rebuild the columns and rows and leave the data they read
 * in m_rows, where a list item's data is its row number. CheckedView tells OnInstall and OnDelete
 * which view they act on, and after acting both call RefreshView, which reads the server again so
 * that m_rows and the list stay in step.
 */
#include "ReportsManagerDlg.h"

#include "AdminIds.h"
#include "BrevaneFileTransfer.h"
#include "ComSqlQuery.h"
#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "FileHelpers.h"
#include "QtText.h"
#include "Server.h"
#include "UserPrompts.h"
#include "VyxListControl.h"

#include <QPushButton>
#include <QRadioButton>

int CReportsManagerDlg::DoModal()
{
    CDlgTemplateBuilder builder;
    BeginDialog(builder, IDD_REPORTS, QRect(0, 0, 340, 200), "Reports", m_parent);
    builder.AddButton("Report Templates", BS_AUTORADIOBUTTON, QRect(7, 7, 90, 10), IDC_REPORT_TEMPLATES);
    builder.AddButton("SQL Files", BS_AUTORADIOBUTTON, QRect(102, 7, 60, 10), IDC_SQL_FILES);
    builder.AddButton("Images, Finished Reports etc.", BS_AUTORADIOBUTTON, QRect(167, 7, 140, 10), IDC_OTHER_FILES);
    m_list = builder.AddControl<VyxListControl>(QRect(7, 22, 326, 152), IDC_REPORT_LIST);
    builder.AddButton("Install", 0, QRect(7, 179, 50, 14), IDC_INSTALL);
    builder.AddButton("Delete", 0, QRect(61, 179, 50, 14), IDC_DELETE);
    builder.AddButton("OK", BS_DEFPUSHBUTTON, QRect(283, 179, 50, 14), IDOK);
    builder.AddButton("Cancel", 0, QRect(229, 179, 50, 14), IDCANCEL);
    return RunBuiltDialog(builder, m_dialog, [this](QDialog& dialog) {
        DialogItem<QPushButton>(dialog, IDCANCEL)->hide();
        ConnectDialogButtons(dialog);
        m_list->SetReportView(true);
        m_list->SetExtendedStyle(m_list->GetExtendedStyle() | LVS_EX_FULLROWSELECT);
        m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        for (int id : {IDC_REPORT_TEMPLATES, IDC_SQL_FILES, IDC_OTHER_FILES})
            QObject::connect(DialogItem<QRadioButton>(dialog, id), &QRadioButton::clicked, &dialog, [this] { RefreshView(); });
        QObject::connect(DialogItem<QPushButton>(dialog, IDC_INSTALL), &QPushButton::clicked, &dialog, [this] { OnInstall(); });
        QObject::connect(DialogItem<QPushButton>(dialog, IDC_DELETE), &QPushButton::clicked, &dialog, [this] { OnDelete(); });
        // Checking the button in code does not raise clicked, so the first view is filled by a
        // direct call.
        DialogItem<QRadioButton>(dialog, IDC_REPORT_TEMPLATES)->setChecked(true);
        ShowTemplates();
    }, m_list);
}

// Falls back to the templates when neither of the other two buttons is checked.
int CReportsManagerDlg::CheckedView() const
{
    for (int id : {IDC_SQL_FILES, IDC_OTHER_FILES})
        if (DialogItem<QRadioButton>(*m_dialog, id)->isChecked()) return id;
    return IDC_REPORT_TEMPLATES;
}

void CReportsManagerDlg::ReadTable(const char* table)
{
    // A fresh table, so that without a server the caller finds no columns instead of the previous
    // view's rows.
    m_rows = CDataTable();
    if (!m_server) return;
    CComSqlQuery query;
    query.SetTable(table, CConstructSql::StatementSelect);
    m_server->Query(query, m_rows);
}

void CReportsManagerDlg::ShowTemplates()
{
    // The columns go too, because the views differ in their number and titles.
    m_list->DeleteAllItems();
    m_list->DeleteAllColumns();
    m_list->InsertColumn(0, "Report Description", LVCFMT_LEFT, 150);
    m_list->InsertColumn(1, "Report Type", LVCFMT_LEFT, 150);
    m_list->InsertColumn(2, "Report Template", LVCFMT_LEFT, 150);
    // Set before the read, so the text is there even if the method returns early.
    m_list->SetEmptyText("No report template is installed on this server. Install adds one.");
    ReadTable("Reports");
    if (m_rows.FindColumnIndex("Description") < 0 || m_rows.FindColumnIndex("Type") < 0 ||
        m_rows.FindColumnIndex("Template") < 0)
        return;
    for (int64_t row = 0; row < m_rows.GetRowCount(); ++row) {
        // The row number is kept with the item; OnDelete needs it to find the row's id.
        const int item = m_list->AddItem(m_rows.GetString(row, "Description"), intptr_t(row));
        m_list->SetItemText(item, 1, m_rows.GetString(row, "Type"));
        m_list->SetItemText(item, 2, m_rows.GetString(row, "Template"));
    }
}

void CReportsManagerDlg::ShowQueries()
{
    m_list->DeleteAllItems();
    m_list->DeleteAllColumns();
    m_list->InsertColumn(0, "SQL Query File", LVCFMT_LEFT, 150);
    m_list->SetEmptyText("No SQL query file is installed on this server. Install adds one.");
    ReadTable("ReportQuery");
    if (m_rows.FindColumnIndex("file") < 0) return;
    for (int64_t row = 0; row < m_rows.GetRowCount(); ++row) m_list->AddItem(m_rows.GetString(row, "file"), intptr_t(row));
}

void CReportsManagerDlg::ShowFiles()
{
    m_list->DeleteAllItems();
    m_list->DeleteAllColumns();
    m_list->InsertColumn(0, "Filename", LVCFMT_LEFT, 250);
    m_list->InsertColumn(1, "File Type", LVCFMT_LEFT, 150);
    m_list->SetEmptyText("No report file is installed on this server. Install adds one.");
    m_rows = CDataTable();
    if (!m_server) return;
    // The FileList call takes a one-row table that names the folder to list.
    CDataTable input;
    input.AddColumn("path", 1);
    input.AddRows(1);
    input.SetString(0, "path", "Reports");
    if (!m_server->Execute("FileList", &input, &m_rows) || m_rows.GetColumnCount() == 0) return;
    for (int64_t row = 0; row < m_rows.GetRowCount(); ++row) {
        const std::string name = m_rows.GetStringAt(row, 0);
        const int item = m_list->AddItem(name, intptr_t(row));
        m_list->SetItemText(item, 1, GetFileExtension(name) + " File");
    }
}

void CReportsManagerDlg::RefreshView()
{
    switch (CheckedView()) {
    case IDC_SQL_FILES: ShowQueries(); break;
    case IDC_OTHER_FILES: ShowFiles(); break;
    default: ShowTemplates(); break;
    }
}

void CReportsManagerDlg::OnInstall()
{
    const int view = CheckedView();
    const char* filter = view == IDC_REPORT_TEMPLATES ? "Report Templates (*Template.html)"
                         : view == IDC_SQL_FILES      ? "SQL Queries (*.sql)"
                                                      : "";
    auto chosen = UserPrompts().ChooseFile(true, "", "", filter);
    if (!chosen) return;
    const std::string name = GetFileNameFromPath(*chosen);
    // A name typed past the filter is held to it: a template or query of another kind is not one.
    const char* ending = view == IDC_REPORT_TEMPLATES ? "Template.html" : view == IDC_SQL_FILES ? ".sql" : "";
    // The ending must match in case, and there must be something before it: SalesTemplate.html
    // passes, while Template.html alone has the same 13 characters as the ending and is refused.
    // For other files the ending is empty, so just an empty name fails.
    if (!name.ends_with(ending) || name.size() == std::string_view(ending).size()) {
        UserPrompts().MessageBox("'" + name + "' is not one of the " + filter, "Install", MB_OK);
        return;
    }
    std::string path = *chosen;
    CBrevaneFileTransfer transfer(m_server, m_dialog);
    // Nothing is installed unless the upload succeeded.
    if (!transfer.UploadFile(path, nullptr)) return;
    // Other files go into the Reports folder that ShowFiles lists; templates and queries go
    // through InstallReportFile, whose flag is true for a query.
    if (view == IDC_OTHER_FILES)
        transfer.InstallFile(path, "Reports/" + name);
    else
        transfer.InstallReportFile(path, view == IDC_SQL_FILES);
    RefreshView();
}

void CReportsManagerDlg::OnDelete()
{
    if (UserPrompts().MessageBox("The selected files will be deleted. Are you sure?", "Delete", MB_OKCANCEL) != IDOK)
        return;
    const std::vector<int> selected = m_list->GetSelectedItems();
    // An empty selection has to stop here: the delete query below would otherwise have no
    // condition at all.
    if (selected.empty() || !m_server) return;
    const int view = CheckedView();
    if (view == IDC_OTHER_FILES) {
        CDataTable files;
        files.AddColumn("filename", 1);
        // AddRows gives the new row's index, so each file fills its own row, with the folder in
        // front of the listed name.
        for (int item : selected) files.SetString(files.AddRows(1), "filename", "Reports/" + m_list->GetItemText(item));
        CDataTable ignored;
        m_server->Execute("DeleteFile", &files, &ignored);
    } else {
        // Only the registrations go; the files stay on the server.
        CComSqlQuery query;
        query.SetTable(view == IDC_SQL_FILES ? "ReportQuery" : "Reports", CConstructSql::StatementDelete);
        std::vector<intptr_t> rows;
        // These are row numbers in m_rows, not ids; m_rows still holds the view being shown.
        m_list->GetSelectedItemData(rows);
        // The conditions are joined with OR and the last has no joiner: three rows give OR, OR and
        // an empty text. AND would match nothing for two different ids, as a row has one id.
        for (size_t i = 0; i < rows.size(); ++i)
            query.AddWhereInt64("id", m_rows.GetInt64(rows[i], "id"), "=", i + 1 < rows.size() ? "OR" : "");
        m_server->ExecuteQuery(query);
    }
    RefreshView();
}
