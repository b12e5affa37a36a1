/*
 * Edits a display client's name and kind and opens the permissions dialog for it. The name goes
 * into Data on each keystroke, because NextEnabled asks Data whether it is valid; the kind is
 * written only by Store. OnInitDialog has to run before the first OnSetActive, which gives a new
 * client a default kind.
 */
#include "TSGroupWizardName.h"

#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "ObjectPermissionsDlg.h"
#include "QtText.h"
#include "ServersWizardIds.h"
#include "TSGroupConfiguration.h"
#include "TSGroupData.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The values are the combo box's indexes, so their order has to match the strings added in
// OnInitDialog.
enum KindItem { kTerminalServices, kTerminalShadow, kCamera, kWorkstation };

KindItem ItemOfKind(const std::string& kind)
{
    if (kind == "VNC") return kTerminalShadow;
    if (kind == "CAMERA") return kCamera;
    if (kind == "WORKSTATION") return kWorkstation;
    // Everything else counts as terminal services, including RDP, ICA and an empty kind.
    return kTerminalServices;
}

} // namespace

CTSGroupWizardName::CTSGroupWizardName(int headerTitle, int headerSubTitle)
    : CTSGroupWizardPage(IDD_TSGROUP_NAME, headerTitle, headerSubTitle)
{
}

void CTSGroupWizardName::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddStatic("Client Name", 0, QRect(21, 14, 60, 8), -1);
    AddEdit(builder, QRect(84, 12, 150, 12), IDC_TSGROUP_NAME);
    builder.AddGroupBox("Type of Display Client", 0, QRect(14, 36, 220, 34), -1);
    builder.AddComboBox(0, QRect(21, 50, 150, 60), IDC_TSGROUP_KIND);
    builder.AddButton("Permissions", 0, QRect(21, 82, 60, 14), IDC_TSGROUP_PERMISSIONS);
    AddStatusLine(builder);
}

void CTSGroupWizardName::OnInitDialog()
{
    auto* kinds = Item<QComboBox>(IDC_TSGROUP_KIND);
    kinds->addItems({"Terminal Services", "Terminal Shadow", "Camera", "Workstation"});
    // An empty kind marks a new client. The test belongs here and not in OnSetActive, which sets
    // RDP on the first show: on a later visit the new client would look like an existing one and
    // its kind would be locked.
    kinds->setEnabled(Data && Data->GetGroupType().empty());
    Handle(Item<QLineEdit>(IDC_TSGROUP_NAME), &QLineEdit::textChanged, [this] {
        if (!Data) return;
        Data->SetName(FromQ(Item<QLineEdit>(IDC_TSGROUP_NAME)->text()));
        Refresh();
    });
    Handle(Item<QPushButton>(IDC_TSGROUP_PERMISSIONS), &QPushButton::clicked, [this] { OnPermissions(); });
}

void CTSGroupWizardName::OnSetActive()
{
    if (!Data) return;
    Item<QLineEdit>(IDC_TSGROUP_NAME)->setText(ToQ(Data->GetName()));
    if (Data->GetGroupType().empty()) Data->SetGroupType("RDP");
    Item<QComboBox>(IDC_TSGROUP_KIND)->setCurrentIndex(ItemOfKind(Data->GetGroupType()));
    Refresh();
}

bool CTSGroupWizardName::NextEnabled() { return Data && Data->IsNameValid(); }

void CTSGroupWizardName::Store()
{
    if (!Data) return;
    Data->SetName(FromQ(Item<QLineEdit>(IDC_TSGROUP_NAME)->text()));
    const int item = Item<QComboBox>(IDC_TSGROUP_KIND)->currentIndex();
    // currentIndex is -1 when nothing is selected, which is treated as terminal services.
    switch (item < 0 ? kTerminalServices : KindItem(item)) {
    case kTerminalServices:
        // An ICA kind chosen earlier stays.
        if (!IsTerminalServices()) {
            Data->SetGroupType("RDP");
            Data->SetConnType("RDP");
        }
        break;
    case kTerminalShadow: Data->SetGroupType("VNC"); break;
    case kCamera:
        Data->SetGroupType("CAMERA");
        // The Options page hides its overlay box for cameras, so the setting is switched on here.
        Data->SetUseOverlays(true);
        break;
    case kWorkstation: Data->SetGroupType("WORKSTATION"); break;
    }
}

void CTSGroupWizardName::OnPermissions()
{
    if (!Data) return;
    CObjectPermissionsDlg dialog(GetWindow());
    dialog.ObjectType = kDisplayClientObjectType;
    dialog.ObjectId = Data->GetId();
    // The dialog gets the address of the group's own permissions, not a copy, and DoModal's result
    // is not used afterwards.
    dialog.Permissions = &Data->Permissions;
    dialog.Server = Server;
    dialog.DoModal();
}
