/*
 * Lets the user pick one virtual machine or virtual app from a vCenter server's inventory and
 * leaves the choice in the public members. The server list is read into m_vcenters; the combo box
 * shows its "VMWare" rows, and ShowServer points the tree at the chosen one. OnSelect then decides
 * whether the selected tree node counts as a choice and enables "Add" to match.
 */
#include "TermPropWizardDCAddVirtualWorkstation.h"

#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "QtText.h"
#include "TerminalWizardIds.h"
#include "TreeCtrlVMWare.h"
#include "UserPrompts.h"
#include "VCenterServers.h"

#include <QComboBox>
#include <QPushButton>

int CTermPropWizardDCAddVirtualWorkstation::DoModal()
{
    CDlgTemplateBuilder builder;
    QDialog& dialog = BeginDialog(builder, IDD_ADD_VIRTUAL_WORKSTATION, QRect(0, 0, 240, 190), "Add Virtual Workstation", m_parent);
    builder.AddStatic("Select VCenter Server", 0, QRect(10, 10, 80, 8), -1);
    builder.AddComboBox(0, QRect(94, 8, 136, 80), IDC_VCENTER);
    builder.AddStatic("Available Virtual Workstations", 0, QRect(10, 28, 200, 8), -1);
    builder.AddControl<CTreeCtrlVMWare>(QRect(10, 38, 220, 124), IDC_VIRTUAL_TREE);
    AddOkCancel(builder, 64, 168);
    // The result must stay in scope until RunDialog returns, because dialog is only a reference.
    const auto owned = builder.Take();
    OnInitDialog(dialog);
    ConnectDialogButtons(dialog);
    return UserPrompts().RunDialog(dialog);
}

void CTermPropWizardDCAddVirtualWorkstation::OnInitDialog(QDialog& dialog)
{
    DialogItem<QPushButton>(dialog, 1)->setText("Add");
    auto* combo = DialogItem<QComboBox>(dialog, IDC_VCENTER);
    auto* tree = DialogItem<CTreeCtrlVMWare>(dialog, IDC_VIRTUAL_TREE);
    tree->SetServer(m_server);
    if (LoadVCenterServers(m_server, m_vcenters))
        for (int64_t row = 0; row < m_vcenters.GetRowCount(); ++row)
            if (m_vcenters.GetString(row, "Type") == "VMWare")
                combo->addItem(ToQ(m_vcenters.GetString(row, "Name")), qlonglong(row));
    // Sorting moves the items away from their table order, which is why each item carries its row
    // number as data.
    combo->model()->sort(0);
    combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
    // The change signal is not connected yet, so the first server is shown by a direct call.
    ShowServer(dialog);
    QObject::connect(combo, &QComboBox::currentIndexChanged, &dialog, [this, &dialog] { ShowServer(dialog); });
    QObject::connect(tree, &QTreeWidget::itemSelectionChanged, &dialog, [this, &dialog] { OnSelect(dialog); });
    OnSelect(dialog);
}

void CTermPropWizardDCAddVirtualWorkstation::ShowServer(QDialog& dialog)
{
    auto* combo = DialogItem<QComboBox>(dialog, IDC_VCENTER);
    auto* tree = DialogItem<CTreeCtrlVMWare>(dialog, IDC_VIRTUAL_TREE);
    if (combo->currentIndex() < 0) {
        m_nServerId = -1;
        tree->SetVCenterServer("", -1);
        return;
    }
    const int64_t row = combo->currentData().toLongLong();
    m_nServerId = m_vcenters.GetInt64(row, "ServerId");
    tree->SetVCenterServer(m_vcenters.GetString(row, "Name"), m_nServerId);
}

// The object id is cleared first, so a folder or host leaves it at -1. The other strings then keep
// their former values and mean nothing until the id is set again.
void CTermPropWizardDCAddVirtualWorkstation::OnSelect(QDialog& dialog)
{
    auto* tree = DialogItem<CTreeCtrlVMWare>(dialog, IDC_VIRTUAL_TREE);
    std::string type, vcenterId;
    const int64_t selected = tree->GetSelectedId();
    m_nObjectId = -1;
    if (selected != -1 && tree->GetSelectedVirtualObject(type, vcenterId) && (type == "VirtualMachine" || type == "VirtualApp")) {
        m_nObjectId = selected;
        m_strObjectType = type;
        m_strVCenterObjectId = vcenterId;
        m_strPath = tree->GetPathText(selected);
    }
    DialogItem<QPushButton>(dialog, 1)->setEnabled(m_nObjectId != -1);
}
