#include "SendTerminalMsgDlg.h"

#include "ControlsIds.h"
#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "QtText.h"
#include "UserPrompts.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>

namespace {

// Every line of the edit followed by a line feed; nothing for an empty edit.
std::string LinesOf(const QPlainTextEdit& edit)
{
    if (edit.document()->isEmpty()) return {};
    std::string text;
    for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next())
        text += FromQ(block.text()) + "\n";
    return text;
}

}  // namespace

int CSendTerminalMsgDlg::DoModal()
{
    if (messageTitle.empty()) messageTitle = "Message From Corviskline";
    CDlgTemplateBuilder builder;
    BeginDialog(builder, IDD_SEND_TERMINAL_MESSAGE, QRect(0, 0, 240, 140), "Send Terminal Message", m_parent);
    builder.AddStatic("Title:", 0, QRect(7, 9, 30, 10), -1);
    QLineEdit& title = AddEdit(builder, QRect(40, 7, 193, 14), IDC_MESSAGE_TITLE);
    title.setText(ToQ(messageTitle));
    builder.AddStatic("Message:", 0, QRect(7, 27, 40, 10), -1);
    // Lines as typed: no wrapping, so a shown line is a typed one.
    auto* text = builder.AddControl<QPlainTextEdit>(QRect(7, 38, 226, 74), IDC_MESSAGE_TEXT);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    AddOkCancel(builder, 128, 118);
    const auto dialog = builder.Take();
    ConnectDialogButtons(*dialog);
    const int result = UserPrompts().RunDialog(*dialog);
    if (result == IDOK) {
        messageTitle = FromQ(title.text());
        messageText = LinesOf(*text);
    }
    return result;
}
