/*
 * Turns what a template builder holds into a modal dialog that runs and answers. BeginDialog
 * starts and parents it, the Add helpers put in buttons and edits, and RunBuiltDialog takes it
 * over, lets the caller wire it and runs it. The wiring finds controls by object name, which the
 * builder sets to the numeric id, so it must come after the items are added.
 */
#include "DialogButtons.h"

#include "ControlsIds.h"
#include "DlgTemplateBuilder.h"
#include "UserPrompts.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <charconv>

QDialog& BeginDialog(CDlgTemplateBuilder& builder, int id, const QRect& rect, const std::string& caption,
                     QWidget* parent)
{
    QDialog& dialog = builder.BeginTemplate(0, rect, caption);
    dialog.setObjectName(QString("IDD_%1").arg(id));
    // Setting a parent without flags would clear the window flags and embed the dialog in the
    // parent as a plain child.
    if (parent) dialog.setParent(parent, dialog.windowFlags() | Qt::Dialog);
    return dialog;
}

int RunBuiltDialog(CDlgTemplateBuilder& builder, QDialog*& current, const std::function<void(QDialog&)>& init)
{
    const auto dialog = builder.Take();
    current = dialog.get();
    init(*dialog);
    const int result = UserPrompts().RunDialog(*dialog);
    // The dialog is destroyed when this function returns, so the owner's pointer is cleared first.
    current = nullptr;
    return result;
}

void AddOkCancel(CDlgTemplateBuilder& builder, int x, int y)
{
    builder.AddButton("OK", BS_DEFPUSHBUTTON, QRect(x, y, 50, 14), IDOK_BUTTON);
    builder.AddButton("Cancel", 0, QRect(x + 55, y, 50, 14), IDCANCEL_BUTTON);
}

QLineEdit& AddEdit(CDlgTemplateBuilder& builder, const QRect& rect, int id)
{
    return *static_cast<QLineEdit*>(builder.AddItem(kEditClass, WS_CHILD | WS_VISIBLE, rect, id));
}

void ConnectDialogButtons(QDialog& dialog, std::function<bool()> check)
{
    if (auto* ok = DialogItem<QPushButton>(dialog, IDOK_BUTTON))
        QObject::connect(ok, &QPushButton::clicked, &dialog, [&dialog, check] {
            if (!check || check()) dialog.done(IDOK);
        });
    if (auto* cancel = DialogItem<QPushButton>(dialog, IDCANCEL_BUTTON))
        QObject::connect(cancel, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(IDCANCEL); });
}

void AcceptDigitsOnly(QLineEdit& edit)
{
    // The edit owns the validator. The pattern also matches an empty text and any number of
    // digits, so ReadInt still has to check both.
    edit.setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), &edit));
}

std::optional<int> ReadInt(const QLineEdit& edit)
{
    const std::string text = edit.text().toStdString();
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing stops at the first character that does not fit: "12a" yields 12 but ends before the
    // a, so the end is compared too. 3000000000 is all digits yet exceeds a 32-bit int and comes
    // back as an error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        UserPrompts().MessageBox("Please enter an integer.", "Corviskline", MB_OK | MB_ICONERROR);
        return std::nullopt;
    }
    return value;
}
