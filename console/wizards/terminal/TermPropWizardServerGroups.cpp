/*
 * Chooses the terminal mode: display clients or plain terminal servers, with Sentrel and
 * MultiMonitor available only under display clients. OnSetActive reads the configuration into the
 * controls and two members, the current mode and the mode on entry; UpdateControls derives
 * visibility and the wizard buttons from them. StoreSettings writes the monitor count, then
 * Sentrel, then the mode, an order that matters because the mode can override the first two.
 * OnWizardNext picks the following page from the stored result.
 */
#include "TermPropWizardServerGroups.h"

#include "Atoi.h"
#include "ComSqlQuery.h"
#include "DataTable.h"
#include "DlgTemplateBuilder.h"
#include "GroupSetting.h"
#include "NodeConfiguration.h"
#include "TerminalWizardIds.h"
#include "TerminalWizardValues.h"
#include "WizardFinishButton.h"
#include "WizardSheet.h"

#include <QCheckBox>


namespace {

// Attributes that follow the display-client choice under its group flag.
const char* const kWithDisplayClients[] = {"ConnectionType", "TerminalServer", "EnforcePrimary", "InitialProgramName"};
// Attributes that take the flag of the display-client choice when display clients are off.
// UseContextKey is among them, so its flag from the Sentrel group box is replaced in that case.
const char* const kWithoutDisplayClients[] = {
    "UseContextKey",         "UseMultisession",     "TerminalServerGroup",   "ShowSelector",
    "EnableGroupHotWindows", "MainMenuHotkeyEnabled", "MainMenuHotkeyCode",  "MainMenuHotkeyState",
    "FallomirHotkeyEnabled", "FallomirHotkeyCode",  "FallomirHotkeyState",   "GroupHotkeyState",
    "GroupHotkeysEnabled",   "GroupHotkeyNext",     "GroupHotkeyPrev"};

int Monitors(const CNodeConfiguration& config) { return Atoi(config.GetValue("NumberOfMonitors")); }
}  // namespace

CTermPropWizardServerGroups::CTermPropWizardServerGroups(int headerTitle, int headerSubTitle)
    : CTermPropWizardPage(IDD_SERVER_GROUPS, headerTitle, headerSubTitle)
{
}

void CTermPropWizardServerGroups::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddGroupBox("Terminal Mode", 0, QRect(7, 0, 303, 80), -1);
    builder.AddButton("Use Display Clients", BS_AUTOCHECKBOX, QRect(21, 16, 160, 10), IDC_USE_DISPLAY_CLIENTS);
    builder.AddButton("Group Setting", BS_AUTOCHECKBOX, QRect(220, 16, 80, 10), IDC_DISPLAY_CLIENTS_GROUP);
    builder.AddButton("Enable Sentrel", BS_AUTOCHECKBOX, QRect(21, 36, 160, 10), IDC_SENTREL);
    builder.AddButton("Group Setting", BS_AUTOCHECKBOX, QRect(220, 36, 80, 10), IDC_SENTREL_GROUP);
    builder.AddButton("Enable MultiMonitor", BS_AUTOCHECKBOX, QRect(21, 56, 160, 10), IDC_MULTI_MONITOR);
    builder.AddButton("Group Setting", BS_AUTOCHECKBOX, QRect(220, 56, 80, 10), IDC_MULTI_MONITOR_GROUP);
}

void CTermPropWizardServerGroups::OnInitDialog()
{
    Handle(Item<QCheckBox>(IDC_USE_DISPLAY_CLIENTS), &QCheckBox::clicked, [this] { OnUseDisplayClients(); });
    Handle(Item<QCheckBox>(IDC_DISPLAY_CLIENTS_GROUP), &QCheckBox::clicked, [this] { OnGroupSetting(); });
}

// Both conditions are required: a model with four monitors on a version 7 server gives false, and
// so does a one-monitor model on version 8.
bool CTermPropWizardServerGroups::ModelSupportsMultiMonitor() const
{
    return ServerVersion() >= 8 && ModelMaxMonitors() > 1;
}

void CTermPropWizardServerGroups::OnSetActive()
{
    if (!m_pConfig) return;
    CNodeConfiguration& config = *m_pConfig;
    m_bMultiMonitorModel = ModelSupportsMultiMonitor();
    // Done before the monitor count is read below, so a model without multi-monitor support shows
    // the box unchecked even if the configuration held a larger number.
    if (!m_bMultiMonitorModel) SetKeepingFlag(config, "NumberOfMonitors", "1");
    const bool group = config.IsGroupKind();

    auto* displayClientsGroup = Item<QCheckBox>(IDC_DISPLAY_CLIENTS_GROUP);
    ShowGroupSetting(*displayClientsGroup, config, "UseServerGroups");
    LoadGroupSetting(*displayClientsGroup, config, "UseServerGroups");
    auto* sentrelGroup = Item<QCheckBox>(IDC_SENTREL_GROUP);
    ShowGroupSetting(*sentrelGroup, config, "UseContextKey");
    LoadGroupSetting(*sentrelGroup, config, "UseContextKey");
    auto* monitorsGroup = Item<QCheckBox>(IDC_MULTI_MONITOR_GROUP);
    monitorsGroup->setVisible(m_bMultiMonitorModel && group && IsOwnSetting(config, "NumberOfMonitors"));
    LoadGroupSetting(*monitorsGroup, config, "NumberOfMonitors");

    m_bUseDisplayClients = config.GetValue("UseServerGroups") == "YES";
    Item<QCheckBox>(IDC_USE_DISPLAY_CLIENTS)->setChecked(m_bUseDisplayClients);
    Item<QCheckBox>(IDC_SENTREL)->setChecked(config.GetValue("UseContextKey") == "YES");
    Item<QCheckBox>(IDC_MULTI_MONITOR)->setChecked(ServerVersion() >= 8 && Monitors(config) > 1);
    // Set before UpdateControls, which compares the two modes to decide about Finish. It is taken
    // anew each time the page becomes active.
    m_bUseDisplayClientsOnEntry = m_bUseDisplayClients;
    UpdateControls();
}

// Called after every change of mode or flag. It works from m_bUseDisplayClients and not from the
// checkbox, so that member has to be up to date first.
void CTermPropWizardServerGroups::UpdateControls()
{
    if (!m_pConfig) return;
    const CNodeConfiguration& config = *m_pConfig;
    const bool group = config.IsGroupKind();
    Item<QCheckBox>(IDC_USE_DISPLAY_CLIENTS)->setEnabled(IsOwnSetting(config, "UseServerGroups"));
    auto* sentrel = Item<QCheckBox>(IDC_SENTREL);
    auto* sentrelGroup = Item<QCheckBox>(IDC_SENTREL_GROUP);
    auto* monitors = Item<QCheckBox>(IDC_MULTI_MONITOR);
    auto* monitorsGroup = Item<QCheckBox>(IDC_MULTI_MONITOR_GROUP);
    if (m_bUseDisplayClients) {
        sentrel->show();
        sentrelGroup->setVisible(group && IsOwnSetting(config, "UseContextKey"));
        monitors->setVisible(m_bMultiMonitorModel);
        monitorsGroup->setVisible(m_bMultiMonitorModel && group && IsOwnSetting(config, "NumberOfMonitors"));
    } else {
        sentrel->hide();
        // Sentrel is cleared as well as hidden, so StoreSettings writes NO for it. The monitor box
        // is only hidden and keeps its state; StoreDisplayClients sets the count to 1 instead.
        sentrel->setChecked(false);
        sentrelGroup->hide();
        monitorsGroup->hide();
        monitors->hide();
    }
    sentrel->setEnabled(IsOwnSetting(config, "UseContextKey"));
    monitors->setEnabled(IsOwnSetting(config, "NumberOfMonitors"));
    // Switching between display clients and terminal servers leads through the pages that follow.
    const unsigned flags = m_bUseDisplayClients == m_bUseDisplayClientsOnEntry
                               ? FinishButtonFlags(m_pConfig, PSWIZB_BACK | PSWIZB_NEXT)
                               : PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_DISABLEDFINISH;
    if (CWizardSheet* sheet = GetParentSheet()) sheet->SetWizardButtons(flags);
}

void CTermPropWizardServerGroups::OnUseDisplayClients()
{
    m_bUseDisplayClients = Item<QCheckBox>(IDC_USE_DISPLAY_CLIENTS)->isChecked();
    UpdateControls();
}

// A click on the group box does not change the mode, so the mode box is set back to the value held
// in the member.
void CTermPropWizardServerGroups::OnGroupSetting()
{
    UpdateControls();
    Item<QCheckBox>(IDC_USE_DISPLAY_CLIENTS)->setChecked(m_bUseDisplayClients);
}

// Needs m_pConfig to be set and is called only for models with multi-monitor support.
void CTermPropWizardServerGroups::StoreMultiMonitor()
{
    CNodeConfiguration& config = *m_pConfig;
    const bool flag = Item<QCheckBox>(IDC_MULTI_MONITOR_GROUP)->isChecked();
    if (!Item<QCheckBox>(IDC_MULTI_MONITOR)->isChecked()) {
        config.SetValue("NumberOfMonitors", "1", flag);
        return;
    }
    // A count of 2 or more is kept and only its group flag changes: "1" becomes "2", while "4"
    // stays "4".
    if (Monitors(config) < 2) config.SetValue("NumberOfMonitors", "2", flag);
    else config.SetUseGroupValue("NumberOfMonitors", flag);
    config.AddExtendedDefaults();
    // Rebuilds the combined list from the attributes of the single screens; screen 2, for example,
    // is read from Screen2_ServerGroups.
    SetKeepingFlag(config, "TerminalServerGroup",
                   JoinScreenDisplayClients(config.GetValue("NumberOfMonitors"), [&config](int screen) {
                       return config.GetValue("Screen" + std::to_string(screen) + "_ServerGroups");
                   }));
}

// With display clients on, the published application is switched off if it was on. With them off,
// the monitor count goes back to 1. Either way the matching attribute list gets the same group
// flag as the mode itself.
void CTermPropWizardServerGroups::StoreDisplayClients()
{
    CNodeConfiguration& config = *m_pConfig;
    const bool flag = Item<QCheckBox>(IDC_DISPLAY_CLIENTS_GROUP)->isChecked();
    if (m_bUseDisplayClients) {
        config.SetValue("UseServerGroups", "YES", flag);
        if (config.GetValue("UsePublishedApp") == "YES") SetKeepingFlag(config, "UsePublishedApp", "NO");
        for (const char* attribute : kWithDisplayClients) config.SetUseGroupValue(attribute, flag);
        return;
    }
    config.SetValue("UseServerGroups", "NO", flag);
    config.SetValue("NumberOfMonitors", "1", flag);
    for (const char* attribute : kWithoutDisplayClients) config.SetUseGroupValue(attribute, flag);
    if (m_bMultiMonitorModel) config.SetUseGroupValue("NumberOfMonitors", flag);
}

// StoreMultiMonitor has to run before StoreDisplayClients. If the hidden monitor box is still
// checked while display clients are off, the first writes a count of at least 2 or keeps it, and
// the second then resets it to 1.
bool CTermPropWizardServerGroups::StoreSettings()
{
    if (!m_pConfig) return true;
    CNodeConfiguration& config = *m_pConfig;
    if (m_bMultiMonitorModel) StoreMultiMonitor();
    config.SetValue("UseContextKey", Item<QCheckBox>(IDC_SENTREL)->isChecked() ? "YES" : "NO",
                    Item<QCheckBox>(IDC_SENTREL_GROUP)->isChecked());
    StoreDisplayClients();
    // Comes last because StoreDisplayClients may just have changed the group flag of this same
    // attribute.
    if ((config.Kind == KIND_TERMINAL || config.Kind == KIND_TERMINAL_GROUP) && !config.UsesFallomir())
        SetKeepingFlag(config, "FallomirHotkeyEnabled", "DISABLED");
    return true;
}

// Stores first, as the choice of page reads the stored monitor count. Display clients with two
// monitors lead to IDD_MULTI_MONITOR, with one to IDD_SERVERS; without display clients a
// PersonalComputer goes to IDD_SERVERS and other models to IDD_CONNECTION.
int CTermPropWizardServerGroups::OnWizardNext()
{
    StoreSettings();
    if (!m_pConfig) return 0;
    if (!m_bUseDisplayClients) return m_pConfig->GetModel() == "PersonalComputer" ? IDD_SERVERS : IDD_CONNECTION;
    return m_bMultiMonitorModel && Monitors(*m_pConfig) > 1 ? IDD_MULTI_MONITOR : IDD_SERVERS;
}

// The settings are already in the configuration when Validate runs, so a refusal leaves them
// there, refreshes the controls and skips the save.
bool CTermPropWizardServerGroups::OnWizardFinish()
{
    StoreSettings();
    if (m_pConfig && !m_pConfig->Validate(nullptr, true)) {
        UpdateControls();
        return false;
    }
    return SaveConfiguration();
}
