/*
 * Runs a dialog with one edit field that starts with m_strId and, on OK, writes the typed text
 * back there.
 */
#include "TermPropWizardEditTerminalId.h"

#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "QtText.h"
#include "TerminalWizardIds.h"
#include "UserPrompts.h"

#include <QLineEdit>

int CTermPropWizardEditTerminalId::DoModal()
{
    CDlgTemplateBuilder builder;
    BeginDialog(builder, IDD_EDIT_TERMINAL_ID, QRect(0, 0, 186, 58), "Edit Terminal Id", m_parent);
    builder.AddStatic("New Terminal Id", 0, QRect(7, 10, 60, 8), -1);
    QLineEdit& edit = AddEdit(builder, QRect(70, 8, 109, 12), IDC_NEW_TERMINAL_ID);
    AddOkCancel(builder, 74, 37);
    const auto dialog = builder.Take();
    edit.setText(ToQ(m_strId));
    // The lambda holds edit and dialog's surroundings by reference, so it must not outlive this
    // call; RunDialog returns before they go.
    ConnectDialogButtons(*dialog, [&] {
        m_strId = FromQ(edit.text());
        return true;
    });
    return UserPrompts().RunDialog(*dialog);
}
