/*
 * Lists the names of a layout's overlays and removes entries from the dialog's own copy as soon as
 * a button is clicked. Closing the dialog does not bring removed overlays back, so a caller has to
 * look at DoModal's result before it takes the layout from GetLayout.
 */
#include "TSGroupWizardEditOverlaysDlg.h"

#include "ControlsIds.h"
#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "ServersWizardIds.h"
#include "UserPrompts.h"
#include "VyxListBox.h"

#include <QPushButton>

int CTSGroupWizardEditOverlaysDlg::DoModal()
{
    CDlgTemplateBuilder builder;
    BeginDialog(builder, IDD_EDIT_OVERLAYS, QRect(0, 0, 186, 120), "Edit Overlays", m_parent);
    auto* list = builder.AddControl<VyxListBox>(QRect(7, 7, 112, 106), IDC_EDIT_OVERLAYS_LIST);
    builder.AddButton("Delete", 0, QRect(129, 7, 50, 14), IDC_EDIT_OVERLAYS_DELETE);
    builder.AddButton("Delete All", 0, QRect(129, 25, 50, 14), IDC_EDIT_OVERLAYS_DELETE_ALL);
    builder.AddButton("OK", BS_DEFPUSHBUTTON, QRect(129, 99, 50, 14), IDOK_BUTTON);
    const auto dialog = builder.Take();
    // Entries carry their layout index as item data, and a removal shifts the later ones: of 0, 1
    // and 2, removing 1 turns 2 into 1. The list is rebuilt after each change, or the next Delete
    // would use an outdated index.
    const auto refill = [&] {
        list->clear();
        for (int index = 0; index < m_layout.GetCount(); ++index) list->AddString(m_layout.GetName(index), index);
    };
    refill();
    QObject::connect(DialogItem<QPushButton>(*dialog, IDC_EDIT_OVERLAYS_DELETE), &QPushButton::clicked, dialog.get(), [&] {
        std::vector<intptr_t> selected;
        list->GetSelectedItemData(selected);
        if (selected.empty()) return;
        m_layout.RemoveAt(static_cast<int>(selected.front()));
        refill();
    });
    QObject::connect(DialogItem<QPushButton>(*dialog, IDC_EDIT_OVERLAYS_DELETE_ALL), &QPushButton::clicked, dialog.get(),
                     [&] {
                         m_layout.Clear();
                         refill();
                     });
    ConnectDialogButtons(*dialog);
    return UserPrompts().RunDialog(*dialog);
}
