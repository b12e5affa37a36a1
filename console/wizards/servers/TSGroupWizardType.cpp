/*
 * Edits the client's option flags and decides which wizard page comes next. OnSetActive loads the
 * check boxes from Data, and Store writes them back together. Evenload and Pellicor call Store at
 * once and then Refresh, because NextPage and NextEnabled read Data rather than the boxes. The
 * kind of client also matters: a workstation client has its own route forwards and backwards.
 */
#include "TSGroupWizardType.h"

#include "DlgTemplateBuilder.h"
#include "ServersWizardIds.h"
#include "TSGroupData.h"

#include <QCheckBox>

#include <optional>

CTSGroupWizardType::CTSGroupWizardType(int headerTitle, int headerSubTitle)
    : CTSGroupWizardPage(IDD_TSGROUP_TYPE, headerTitle, headerSubTitle)
{
}

void CTSGroupWizardType::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddGroupBox("Other Options", 0, QRect(14, 6, 220, 78), -1);
    builder.AddButton("Evenload", BS_AUTOCHECKBOX, QRect(21, 18, 200, 10), IDC_TSGROUP_EVENLOAD);
    builder.AddButton("Pellicor", BS_AUTOCHECKBOX, QRect(21, 31, 200, 10), IDC_TSGROUP_PELLICOR);
    builder.AddButton("Enforce Primary", BS_AUTOCHECKBOX, QRect(21, 44, 200, 10), IDC_TSGROUP_ENFORCE_PRIMARY);
    builder.AddButton("Fallomir", BS_AUTOCHECKBOX, QRect(21, 57, 200, 10), IDC_TSGROUP_FALLOMIR);
    builder.AddButton("Allow Auto-Login", BS_AUTOCHECKBOX, QRect(21, 70, 200, 10), IDC_TSGROUP_AUTO_LOGIN);
    AddStatusLine(builder);
}

void CTSGroupWizardType::OnInitDialog()
{
    // The order counts: Store has to put the new tick into Data before Refresh brings the page up
    // to date with it.
    Handle(Item<QCheckBox>(IDC_TSGROUP_EVENLOAD), &QCheckBox::clicked, [this] {
        ApplyEnableRules();
        Store();
        Refresh();
    });
    Handle(Item<QCheckBox>(IDC_TSGROUP_PELLICOR), &QCheckBox::clicked, [this] {
        Store();
        Refresh();
    });
}

void CTSGroupWizardType::OnSetActive()
{
    if (!Data) return;
    Item<QCheckBox>(IDC_TSGROUP_EVENLOAD)->setChecked(Data->IsLoadBalanced());
    Item<QCheckBox>(IDC_TSGROUP_PELLICOR)->setChecked(Data->IsLinkedApp());
    Item<QCheckBox>(IDC_TSGROUP_ENFORCE_PRIMARY)->setChecked(Data->IsEnforcePrimary());
    Item<QCheckBox>(IDC_TSGROUP_FALLOMIR)->setChecked(Data->IsFallomir());
    Item<QCheckBox>(IDC_TSGROUP_AUTO_LOGIN)->setChecked(Data->IsAllowAutoLogin());
    // Has to follow the setChecked calls, because the rule for Enforce Primary reads the Evenload
    // box.
    ApplyEnableRules();
    Refresh();
}

// Workstation clients cannot change Evenload, and Enforce Primary is greyed while Evenload is
// ticked. Greying leaves a box's tick alone, and Store reads the tick whether or not the box is
// enabled.
void CTSGroupWizardType::ApplyEnableRules()
{
    Item<QCheckBox>(IDC_TSGROUP_EVENLOAD)->setEnabled(!IsKind("WORKSTATION"));
    Item<QCheckBox>(IDC_TSGROUP_ENFORCE_PRIMARY)->setEnabled(!Item<QCheckBox>(IDC_TSGROUP_EVENLOAD)->isChecked());
}

void CTSGroupWizardType::Store()
{
    if (!Data) return;
    const auto checked = [this](int id) { return Item<QCheckBox>(id)->isChecked(); };
    Data->SetLinkedApp(std::nullopt, checked(IDC_TSGROUP_PELLICOR));
    const bool balancingChanged = Data->SetLoadBalanced(checked(IDC_TSGROUP_EVENLOAD));
    Data->SetEnforcePrimary(checked(IDC_TSGROUP_ENFORCE_PRIMARY));
    Data->SetFallomir(checked(IDC_TSGROUP_FALLOMIR));
    Data->SetAllowAutoLogin(checked(IDC_TSGROUP_AUTO_LOGIN));
    // The members are chosen anew: which servers qualify depends on load balancing.
    if (balancingChanged) Data->SetTerminalServers(CTableIdArray());
}

// Other kinds go straight to the servers page. For a workstation the first option that is set
// wins: with both Evenload and Pellicor on, the Evenload page comes next. The order of these tests
// is therefore part of the page sequence.
int CTSGroupWizardType::NextPage()
{
    if (!IsKind("WORKSTATION")) return IDD_TSGROUP_SERVERS;
    if (Data->IsLoadBalanced()) return IDD_TSGROUP_EVENLOAD;
    if (Data->IsLinkedApp()) return IDD_TSGROUP_PELLICOR;
    if (Data->UsesOverlays()) return IDD_TSGROUP_OVERLAY_LAYOUT;
    return IDD_TSGROUP_SERVERS;
}

// Mirrors the ways in: METAFRAME clients pass through the ICA page, workstations come from the
// options page, and the rest from the terminal-services page.
int CTSGroupWizardType::BackPage()
{
    if (IsKind("METAFRAME")) return IDD_TSGROUP_ICA;
    if (IsKind("WORKSTATION")) return IDD_TSGROUP_OPTIONS;
    return IDD_TSGROUP_TERMINAL_SERVICES;
}

// A workstation needs at least one of Pellicor, Evenload or overlays before it can go on; other
// kinds just need Data.
bool CTSGroupWizardType::NextEnabled()
{
    return Data && (!IsKind("WORKSTATION") || Data->IsLinkedApp() || Data->IsLoadBalanced() || Data->UsesOverlays());
}
