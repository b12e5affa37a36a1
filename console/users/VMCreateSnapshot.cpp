/*
 * Builds the snapshot dialog, loads it from the public members, runs it modally and copies the
 * input back. The caller sets the members before DoModal and reads them after IDOK; another result
 * leaves them as they were.
 */
#include "VMCreateSnapshot.h"

#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "QtText.h"
#include "UserPrompts.h"
#include "VCenterIds.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

int CVMCreateSnapshot::DoModal()
{
    CDlgTemplateBuilder builder;
    BeginDialog(builder, IDD_VM_CREATE_SNAPSHOT, QRect(0, 0, 260, 150), "Create Snapshot", m_parent);
    builder.AddStatic("Snapshot Name", 0, QRect(7, 7, 246, 9), -1);
    QLineEdit& name = AddEdit(builder, QRect(7, 18, 246, 13), IDC_SNAPSHOT_NAME);
    builder.AddStatic("Snapshot Description", 0, QRect(7, 36, 246, 9), -1);
    auto& description = *builder.AddControl<QPlainTextEdit>(QRect(7, 47, 246, 40), IDC_SNAPSHOT_DESCRIPTION);
    auto& memory = *static_cast<QCheckBox*>(
        builder.AddButton("Include Virtual Machine Memory Image", BS_AUTOCHECKBOX, QRect(7, 93, 246, 10), IDC_SNAPSHOT_MEMORY));
    auto& quiesce = *static_cast<QCheckBox*>(builder.AddButton("Suspend Guest File System (requires VMWare Tools)",
                                                               BS_AUTOCHECKBOX, QRect(7, 107, 246, 10), IDC_SNAPSHOT_QUIESCE));
    AddOkCancel(builder, 148, 128);
    // The control references above point into this dialog, so it has to live until the input is
    // read below.
    const auto dialog = builder.Take();
    const bool running = PowerState == 1;
    // Both options need a powered-on machine: PowerState 1 enables them, while 0 and 2 grey them
    // out.
    memory.setEnabled(running);
    quiesce.setEnabled(running);
    // Renaming changes only the name and description, so the options are hidden then.
    memory.setVisible(!Rename);
    quiesce.setVisible(!Rename);
    name.setText(ToQ(Name));
    description.setPlainText(ToQ(Description));
    memory.setChecked(IncludeMemory);
    quiesce.setChecked(QuiesceFileSystem);
    ConnectDialogButtons(*dialog);
    const int result = UserPrompts().RunDialog(*dialog);
    if (result == IDOK) {
        Name = FromQ(name.text());
        Description = FromQ(description.toPlainText());
        IncludeMemory = memory.isChecked();
        QuiesceFileSystem = quiesce.isChecked();
    }
    return result;
}
