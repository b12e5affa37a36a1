/*
 * Runs a prompt with an empty edit and answers through the reference given to the constructor, so
 * that string must still exist when DoModal ends.
 */
#include "GetString.h"

#include "ControlsIds.h"
#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "QtText.h"
#include "UserPrompts.h"

#include <QLineEdit>

int CGetString::DoModal()
{
    CDlgTemplateBuilder builder;
    BeginDialog(builder, IDD_GET_STRING, QRect(0, 0, 220, 66), "Enter String", m_parent);
    builder.AddStatic(m_prompt, 0, QRect(7, 7, 206, 10), IDC_STRING_PROMPT);
    QLineEdit& edit = AddEdit(builder, QRect(7, 20, 206, 14), IDC_STRING);
    AddOkCancel(builder, 108, 44);
    const auto dialog = builder.Take();
    // Replaces the fixed caption from BeginDialog before the dialog is shown.
    dialog->setWindowTitle(ToQ(m_title));
    edit.setFocus();
    ConnectDialogButtons(*dialog);
    const int result = UserPrompts().RunDialog(*dialog);
    if (result == IDOK) m_result = FromQ(edit.text());
    return result;
}
