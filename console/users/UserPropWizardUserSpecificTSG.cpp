/*
 * Asks whether a user or group gets display clients of its own and steers the wizard by the
 * answer. OnSetActive loads the choice from SelectTerminalServerGroups, a click runs Refresh, and
 * StoreSettings writes the choice back. Leaving by Next stores first and then picks the following
 * page from the same radio buttons.
 */
#include "UserPropWizardUserSpecificTSG.h"

#include "DlgTemplateBuilder.h"
#include "GroupSetting.h"
#include "NodeConfiguration.h"
#include "TerminalWizardIds.h"
#include "UserIds.h"
#include "WizardFinishButton.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

CUserPropWizardUserSpecificTSG::CUserPropWizardUserSpecificTSG(int headerTitle, int headerSubTitle)
    : CTermPropWizardPage(IDD_USER_SPECIFIC_TSG, headerTitle, headerSubTitle)
{
}

void CUserPropWizardUserSpecificTSG::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddGroupBox("Add User-specific Display Clients?", 0, QRect(7, 0, 303, 100), -1);
    builder.AddStatic("User-specific Display Clients are added to the Display Clients of the terminal's "
                      "configuration.",
                      0, QRect(14, 14, 286, 24), -1)
        ->setProperty("wordWrap", true);
    builder.AddButton("Yes", BS_AUTORADIOBUTTON, QRect(28, 46, 60, 10), IDC_SPECIFIC_YES);
    builder.AddButton("No", BS_AUTORADIOBUTTON, QRect(28, 62, 60, 10), IDC_SPECIFIC_NO);
    builder.AddButton("Group Setting", BS_AUTOCHECKBOX, QRect(236, 46, 70, 10), IDC_SPECIFIC_GROUP);
}

void CUserPropWizardUserSpecificTSG::OnInitDialog()
{
    Handle(Item<QRadioButton>(IDC_SPECIFIC_YES), &QRadioButton::clicked, [this] { Refresh(); });
    Handle(Item<QRadioButton>(IDC_SPECIFIC_NO), &QRadioButton::clicked, [this] { Refresh(); });
    Handle(Item<QCheckBox>(IDC_SPECIFIC_GROUP), &QCheckBox::clicked, [this] { Refresh(); });
}

void CUserPropWizardUserSpecificTSG::OnSetActive()
{
    if (!m_pConfig) return;
    const CNodeConfiguration& config = *m_pConfig;
    // Ticked only if all three hold: the object is a group, the setting is its own, and its group
    // flag is set.
    Item<QCheckBox>(IDC_SPECIFIC_GROUP)
        ->setChecked(config.IsGroupKind() && IsOwnSetting(config, "SelectTerminalServerGroups") &&
                     config.GetUseGroupValue("SelectTerminalServerGroups"));
    // Anything but "YES", an empty value included, selects No, so one of the two buttons is always
    // ticked after loading.
    const bool yes = config.GetValue("SelectTerminalServerGroups") == "YES";
    Item<QRadioButton>(yes ? IDC_SPECIFIC_YES : IDC_SPECIFIC_NO)->setChecked(true);
    // Called by hand because setChecked does not emit clicked.
    Refresh();
}

void CUserPropWizardUserSpecificTSG::Refresh()
{
    UpdateWizardFinishButton(*this, m_pConfig);
    if (!m_pConfig) return;
    const CNodeConfiguration& config = *m_pConfig;
    ShowGroupSetting(*Item<QCheckBox>(IDC_SPECIFIC_GROUP), config, "SelectTerminalServerGroups");
    const bool own = IsOwnSetting(config, "SelectTerminalServerGroups");
    // Both buttons are enabled or disabled together, as they stand for one attribute.
    for (int id : {IDC_SPECIFIC_YES, IDC_SPECIFIC_NO}) Item<QRadioButton>(id)->setEnabled(own);
}

bool CUserPropWizardUserSpecificTSG::StoreSettings()
{
    if (!m_pConfig || !GetWindow()) return true;
    CNodeConfiguration& config = *m_pConfig;
    const bool no = Item<QRadioButton>(IDC_SPECIFIC_NO)->isChecked();
    config.SetValue("SelectTerminalServerGroups", YesNo(!no), Item<QCheckBox>(IDC_SPECIFIC_GROUP)->isChecked());
    // No also empties the list of display clients, so none stay behind for pages that are then
    // skipped. Yes leaves the stored value alone.
    if (no) SetKeepingFlag(config, "TerminalServerGroup", "");
    return true;
}

int CUserPropWizardUserSpecificTSG::OnWizardNext()
{
    if (!StoreSettings()) return -1;
    // No jumps to the page with the returned id; Yes returns 0 for the usual next page.
    return Item<QRadioButton>(IDC_SPECIFIC_NO)->isChecked() ? IDD_SERVER_GROUP_OPTIONS : 0;
}
