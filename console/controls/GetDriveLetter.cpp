/*
 * Seeds the edit with the current value and, after OK, takes its text back; any other result
 * leaves the value as it was.
 */
#include "GetDriveLetter.h"

#include "ControlsIds.h"
#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "QtText.h"
#include "UserPrompts.h"

#include <QLineEdit>

int CGetDriveLetter::DoModal()
{
    CDlgTemplateBuilder builder;
    BeginDialog(builder, IDD_GET_DRIVE_LETTER, QRect(0, 0, 220, 66), "Linked Application Drive", m_parent);
    builder.AddStatic(prompt, 0, QRect(7, 7, 206, 10), IDC_DRIVE_PROMPT);
    QLineEdit& edit = AddEdit(builder, QRect(7, 20, 30, 14), IDC_DRIVE_LETTER);
    edit.setText(ToQ(value));
    AddOkCancel(builder, 108, 44);
    const auto dialog = builder.Take();
    ConnectDialogButtons(*dialog);
    const int result = UserPrompts().RunDialog(*dialog);
    // The edit belongs to the dialog, which lives until this method returns, so it can still be
    // read.
    if (result == IDOK) value = FromQ(edit.text());
    return result;
}
