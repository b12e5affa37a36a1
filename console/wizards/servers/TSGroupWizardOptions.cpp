/*
 * Shows the client's options as check boxes and offers only those that suit the server version and
 * the kind of client. OnInitDialog settles what depends on the version alone, and OnSetActive what
 * also depends on the kind, since that can change between two visits. Hidden boxes are still
 * filled and stored, so OnSetActive has to run before Store. NextPage then branches by kind.
 */
#include "TSGroupWizardOptions.h"

#include "DlgTemplateBuilder.h"
#include "ServersWizardIds.h"
#include "TSGroupData.h"

#include <QCheckBox>


CTSGroupWizardOptions::CTSGroupWizardOptions(int headerTitle, int headerSubTitle)
    : CTSGroupWizardPage(IDD_TSGROUP_OPTIONS, headerTitle, headerSubTitle)
{
}

void CTSGroupWizardOptions::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddGroupBox("Client Options", 0, QRect(7, 0, 303, 46), IDC_TSGROUP_CLIENT_BOX);
    builder.AddButton("Allow Display Client to be tiled", BS_AUTOCHECKBOX, QRect(14, 10, 200, 10), IDC_TSGROUP_ALLOW_TILE);
    builder.AddButton("Allow Display Client to be moved (MultiMonitor)", BS_AUTOCHECKBOX, QRect(14, 21, 200, 10),
                      IDC_TSGROUP_MOVEABLE);
    builder.AddButton("Include IP Camera Overlays", BS_AUTOCHECKBOX, QRect(14, 32, 200, 10), IDC_TSGROUP_USE_OVERLAYS);
    builder.AddGroupBox("Connection Options", 0, QRect(7, 48, 303, 46), IDC_TSGROUP_CONNECTION_BOX);
    builder.AddButton("Always maintain a connection", BS_AUTOCHECKBOX, QRect(14, 58, 200, 10), IDC_TSGROUP_MAINTAIN);
    builder.AddButton("Connect at boot-up", BS_AUTOCHECKBOX, QRect(14, 69, 200, 10), IDC_TSGROUP_START);
    builder.AddButton("Disconnect in the background", BS_AUTOCHECKBOX, QRect(14, 80, 200, 10), IDC_TSGROUP_DISCONNECT);
    builder.AddGroupBox("Virtual Workstation Options", 0, QRect(7, 96, 303, 34), IDC_TSGROUP_VM_BOX);
    builder.AddButton("Start Virtual Machine if necessary", BS_AUTOCHECKBOX, QRect(14, 106, 200, 10), IDC_TSGROUP_START_VM);
    builder.AddButton("Suspend Virtual Machine when not needed", BS_AUTOCHECKBOX, QRect(14, 117, 200, 10),
                      IDC_TSGROUP_SUSPEND_VM);
    AddStatusLine(builder);
}

void CTSGroupWizardOptions::OnInitDialog()
{
    // Kept in a member because three places must agree: below version 8 the box is hidden, not
    // filled and not stored, which leaves the value in Data alone.
    m_moveableAllowed = ServerVersion() >= 8;
    Item<QCheckBox>(IDC_TSGROUP_ALLOW_TILE)->setVisible(ServerVersion() >= 9);
    Item<QCheckBox>(IDC_TSGROUP_MOVEABLE)->setVisible(m_moveableAllowed);
    // Hidden for every version and kind, yet still filled and stored, so its value passes through
    // the page unchanged.
    Item<QCheckBox>(IDC_TSGROUP_SUSPEND_VM)->setVisible(false);
}

void CTSGroupWizardOptions::OnSetActive()
{
    if (!Data) return;
    // Covers hidden boxes too. Store reads them all, and one left out here would overwrite its
    // setting with whatever state the box happened to have. The moveable box is handled apart
    // because it depends on m_moveableAllowed.
    const std::pair<int, bool> checks[] = {
        {IDC_TSGROUP_ALLOW_TILE, Data->IsAllowTile()},
        {IDC_TSGROUP_USE_OVERLAYS, Data->UsesOverlays()},
        {IDC_TSGROUP_MAINTAIN, Data->IsMaintainSession()},
        {IDC_TSGROUP_START, Data->IsStartSession()},
        {IDC_TSGROUP_DISCONNECT, Data->IsDisconnectInBackground()},
        {IDC_TSGROUP_START_VM, Data->IsStartVirtualMachines()},
        {IDC_TSGROUP_SUSPEND_VM, Data->IsSuspendVirtualMachines()},
    };
    for (const auto& [id, on] : checks) Item<QCheckBox>(id)->setChecked(on);
    if (m_moveableAllowed) Item<QCheckBox>(IDC_TSGROUP_MOVEABLE)->setChecked(Data->IsMoveable());
    const bool camera = IsKind("CAMERA");
    const bool workstation = IsKind("WORKSTATION");
    // Both conditions have to hold: a workstation on version 12 sees the overlay box, while a
    // camera does not on any version. The camera's value, switched on by the name page, still goes
    // through the hidden box and back.
    Item<QCheckBox>(IDC_TSGROUP_USE_OVERLAYS)->setVisible(ServerVersion() >= 12 && !camera);
    Item<QCheckBox>(IDC_TSGROUP_MAINTAIN)->setVisible(!camera);
    Item<QCheckBox>(IDC_TSGROUP_START)->setVisible(!camera);
    Item<QCheckBox>(IDC_TSGROUP_DISCONNECT)->setVisible(ServerVersion() >= 8 && !camera);
    // A camera loses all three connection boxes, so their frame goes with them; the frame of the
    // virtual machine options likewise follows the workstation kind.
    Item<QWidget>(IDC_TSGROUP_CONNECTION_BOX)->setVisible(!camera);
    Item<QCheckBox>(IDC_TSGROUP_START_VM)->setVisible(workstation);
    Item<QWidget>(IDC_TSGROUP_VM_BOX)->setVisible(workstation);
    Refresh();
}

// Writes the boxes back whether or not they are visible. For a hidden one this returns the value
// that OnSetActive loaded, so an option that the user cannot see keeps its setting.
void CTSGroupWizardOptions::Store()
{
    if (!Data) return;
    const auto checked = [this](int id) { return Item<QCheckBox>(id)->isChecked(); };
    Data->SetMaintainSession(checked(IDC_TSGROUP_MAINTAIN));
    Data->SetStartSession(checked(IDC_TSGROUP_START));
    Data->SetAllowTile(checked(IDC_TSGROUP_ALLOW_TILE));
    Data->SetUseOverlays(checked(IDC_TSGROUP_USE_OVERLAYS));
    Data->SetStartVirtualMachines(checked(IDC_TSGROUP_START_VM));
    Data->SetSuspendVirtualMachines(checked(IDC_TSGROUP_SUSPEND_VM));
    if (m_moveableAllowed) Data->SetMoveable(checked(IDC_TSGROUP_MOVEABLE));
    Data->SetDisconnectInBackground(checked(IDC_TSGROUP_DISCONNECT));
}

int CTSGroupWizardOptions::NextPage()
{
    // Terminal services are asked for through the helper and not by one kind name, because more
    // than one kind belongs to them. A camera goes straight to the overlay layout, and a kind that
    // matches none of the tests gives 0.
    if (IsTerminalServices()) return IDD_TSGROUP_TERMINAL_SERVICES;
    if (IsKind("VNC")) return IDD_TSGROUP_SHADOW;
    if (IsKind("CAMERA")) return IDD_TSGROUP_OVERLAY_LAYOUT;
    if (IsKind("WORKSTATION")) return IDD_TSGROUP_TYPE;
    return 0;
}
