/*
 * Edits the selector, screen edge and tiling switches of a terminal or user and opens the dialogs
 * for their details. OnSetActive decides which blocks apply, loads the check boxes and then calls
 * UpdateControls, which derives the enabled state from those boxes and from whether the settings
 * are inherited. StoreSettings writes the boxes back, on leaving the page and before the selector
 * and tiling dialogs open. Two attributes speak for whole blocks: "ShowSelector" for ownership of
 * the selection options and "ShowMainMenu" for the main menu.
 */
#include "TermPropWizardServerGroupOptions.h"

#include "DlgTemplateBuilder.h"
#include "GroupSetting.h"
#include "IdList.h"
#include "NodeConfiguration.h"
#include "TermPropWizardMainMenuOptions.h"
#include "TermPropWizardSelectorOptions.h"
#include "TermPropWizardTileOptions.h"
#include "TerminalWizardIds.h"
#include "WizardFinishButton.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>

namespace {

// OnSetActive shows or hides these together. The "Use Terminal Settings" box is left out because
// its visibility depends on the user kind alone.
const int kSelectionControls[] = {IDC_SELECTOR_OPTIONS, IDC_SHOW_SELECTOR, IDC_SCREEN_EDGE, IDC_SELECTION_GROUP,
                                  IDC_ENABLE_TILING,    IDC_TILING_OPTIONS, IDC_SELECTION_BOX};

}  // namespace

CTermPropWizardServerGroupOptions::CTermPropWizardServerGroupOptions(int headerTitle, int headerSubTitle, int)
    : CTermPropWizardPage(IDD_SERVER_GROUP_OPTIONS, headerTitle, headerSubTitle)
{
}

void CTermPropWizardServerGroupOptions::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddGroupBox("Display Client Selection Options", 0, QRect(7, 0, 303, 90), IDC_SELECTION_BOX);
    builder.AddButton("Group Setting", BS_AUTOCHECKBOX, QRect(226, 12, 78, 10), IDC_SELECTION_GROUP);
    builder.AddButton("Use Terminal Settings", BS_AUTOCHECKBOX, QRect(16, 12, 150, 10), IDC_USE_TERMINAL_SELECTOR);
    builder.AddButton("Show Selector on Terminal", BS_AUTOCHECKBOX, QRect(16, 28, 150, 10), IDC_SHOW_SELECTOR);
    builder.AddButton("Selector Options", 0, QRect(200, 26, 80, 14), IDC_SELECTOR_OPTIONS);
    builder.AddButton("Enable Tiling", BS_AUTOCHECKBOX, QRect(16, 48, 150, 10), IDC_ENABLE_TILING);
    builder.AddButton("Tiling Options", 0, QRect(200, 46, 80, 14), IDC_TILING_OPTIONS);
    builder.AddButton("Screen Edge Display Client Selection", BS_AUTOCHECKBOX, QRect(16, 68, 180, 10), IDC_SCREEN_EDGE);
    builder.AddGroupBox("Main Menu Options", 0, QRect(7, 96, 303, 40), IDC_MAIN_MENU_BOX);
    builder.AddButton("Main Menu Options", 0, QRect(16, 112, 90, 14), IDC_MAIN_MENU_OPTIONS);
    builder.AddButton("Group Setting", BS_AUTOCHECKBOX, QRect(226, 114, 78, 10), IDC_MAIN_MENU_GROUP);
}

void CTermPropWizardServerGroupOptions::OnInitDialog()
{
    // The clicked signal comes from the user and not from setChecked, so loading the boxes does
    // not run UpdateControls in the middle of LoadSettings.
    for (int id : {IDC_SHOW_SELECTOR, IDC_USE_TERMINAL_SELECTOR, IDC_SCREEN_EDGE, IDC_ENABLE_TILING})
        Handle(Item<QCheckBox>(id), &QCheckBox::clicked, [this] { UpdateControls(); });
    Handle(Item<QPushButton>(IDC_SELECTOR_OPTIONS), &QPushButton::clicked, [this] { OnSelectorOptions(); });
    Handle(Item<QPushButton>(IDC_TILING_OPTIONS), &QPushButton::clicked, [this] { OnTilingOptions(); });
    Handle(Item<QPushButton>(IDC_MAIN_MENU_OPTIONS), &QPushButton::clicked, [this] { OnMainMenuOptions(); });
}

bool CTermPropWizardServerGroupOptions::IsUserKind() const { return Kind() == KIND_USER || Kind() == KIND_USER_GROUP; }

// A terminal on a version 8 server with two monitors gets false here. OnWizardBack sends the same
// case to IDD_SCREEN_OPTIONS by the opposite tests, so the two conditions have to change together.
bool CTermPropWizardServerGroupOptions::ShowsSelectionOptions() const
{
    return IsUserKind() || ServerVersion() < 8 || m_pConfig->GetValue("NumberOfMonitors") == "1";
}

// Callers check m_pConfig first: without it Kind() is 0, the user test fails and the second test
// would dereference null.
bool CTermPropWizardServerGroupOptions::ShowsMainMenu() const
{
    return IsUserKind() || m_pConfig->GetValue("UseContextKey") == "YES";
}

void CTermPropWizardServerGroupOptions::OnSetActive()
{
    if (!m_pConfig) return;
    const bool selection = ShowsSelectionOptions();
    for (int id : kSelectionControls) Item<QWidget>(id)->setVisible(selection);
    Item<QWidget>(IDC_MAIN_MENU_OPTIONS)->setVisible(ShowsMainMenu());
    Item<QWidget>(IDC_MAIN_MENU_BOX)->setVisible(ShowsMainMenu());
    Item<QWidget>(IDC_USE_TERMINAL_SELECTOR)->setVisible(IsUserKind());
    // Loading has to come before UpdateControls, which reads the check boxes to decide what is
    // enabled.
    LoadSettings();
    UpdateControls();
}

void CTermPropWizardServerGroupOptions::LoadSettings()
{
    const CNodeConfiguration& config = *m_pConfig;
    Item<QCheckBox>(IDC_SHOW_SELECTOR)->setChecked(config.GetValue("ShowSelector") == "YES");
    Item<QCheckBox>(IDC_SCREEN_EDGE)->setChecked(config.GetValue("EnableGroupHotWindows") == "YES");
    Item<QCheckBox>(IDC_ENABLE_TILING)->setChecked(config.GetValue("EnableTiling") == "YES");
    if (IsUserKind())
        Item<QCheckBox>(IDC_USE_TERMINAL_SELECTOR)->setChecked(config.GetValue("UseTerminalSelectorSettings") == "YES");
    // One box stands for the flags of the whole selection block. It is loaded from "ShowSelector",
    // and StoreSettings spreads its state over the related attributes, so a differing flag on one
    // of them is levelled at the next store.
    LoadGroupSetting(*Item<QCheckBox>(IDC_SELECTION_GROUP), config, "ShowSelector");
    LoadGroupSetting(*Item<QCheckBox>(IDC_MAIN_MENU_GROUP), config, "ShowMainMenu");
}

void CTermPropWizardServerGroupOptions::UpdateControls()
{
    if (!m_pConfig) return;
    const CNodeConfiguration& config = *m_pConfig;
    const bool group = config.IsGroupKind();
    auto* mainMenuGroup = Item<QCheckBox>(IDC_MAIN_MENU_GROUP);
    if (ShowsMainMenu()) {
        mainMenuGroup->setVisible(group && IsOwnSetting(config, "ShowMainMenu"));
    } else {
        for (int id : {IDC_MAIN_MENU_GROUP, IDC_MAIN_MENU_OPTIONS, IDC_MAIN_MENU_BOX}) Item<QWidget>(id)->hide();
    }
    // OnSetActive has just shown this box with the rest of the block; here it is narrowed to
    // groups that own the setting, since a single terminal or user has no members to pass a flag
    // to.
    Item<QCheckBox>(IDC_SELECTION_GROUP)->setVisible(ShowsSelectionOptions() && group && IsOwnSetting(config, "ShowSelector"));
    auto* showSelector = Item<QCheckBox>(IDC_SHOW_SELECTOR);
    auto* tiling = Item<QCheckBox>(IDC_ENABLE_TILING);
    const int editable[] = {IDC_SHOW_SELECTOR, IDC_SELECTOR_OPTIONS, IDC_SCREEN_EDGE, IDC_TILING_OPTIONS, IDC_ENABLE_TILING};
    const bool inherited = !IsOwnSetting(config, "ShowSelector");
    // This box stays usable while it is checked, unless the settings are inherited; otherwise a
    // user could not turn the terminal's settings off again.
    Item<QWidget>(IDC_USE_TERMINAL_SELECTOR)->setEnabled(!inherited);
    // A user that takes the terminal's selector settings edits none of them.
    if (inherited || (IsUserKind() && Item<QCheckBox>(IDC_USE_TERMINAL_SELECTOR)->isChecked())) {
        for (int id : editable) Item<QWidget>(id)->setEnabled(false);
    } else {
        for (int id : {IDC_SHOW_SELECTOR, IDC_SCREEN_EDGE, IDC_ENABLE_TILING}) Item<QWidget>(id)->setEnabled(true);
        // The details follow their switch: without a shown selector there is nothing for the
        // dialog to adjust.
        Item<QWidget>(IDC_SELECTOR_OPTIONS)->setEnabled(showSelector->isChecked());
        // Tiling needs Sentrel or more than one display client.
        if (!IsUserKind() && config.GetValue("UseContextKey") != "YES" &&
            ParseIdList(config.GetValue("TerminalServerGroup")).GetCount() <= 1) {
            // With "UseContextKey" at "NO" and one id in "TerminalServerGroup" the count is 1, so
            // tiling goes off; two ids would leave it alone. Clearing the check, and not just
            // disabling the box, makes the next StoreSettings write "NO" and lets the line below
            // disable the tiling options too.
            tiling->setChecked(false);
            tiling->setEnabled(false);
        }
        Item<QWidget>(IDC_TILING_OPTIONS)->setEnabled(tiling->isChecked());
    }
    UpdateWizardFinishButton(*this, m_pConfig);
}

bool CTermPropWizardServerGroupOptions::StoreSettings()
{
    // Without a window there are no controls to read, so the configuration is left as it is and
    // the step counts as done.
    if (!m_pConfig || !GetWindow()) return true;
    CNodeConfiguration& config = *m_pConfig;
    const bool selectionFlag = Item<QCheckBox>(IDC_SELECTION_GROUP)->isChecked();
    config.SetValue("ShowSelector", YesNo(Item<QCheckBox>(IDC_SHOW_SELECTOR)->isChecked()), selectionFlag);
    config.SetValue("EnableGroupHotWindows", YesNo(Item<QCheckBox>(IDC_SCREEN_EDGE)->isChecked()), selectionFlag);
    // The values of these three belong to the selector dialog, so just their flags are set here.
    // This replaces the flag the dialog wrote with them.
    for (const char* attribute : {"AutoHideSelector", "SelectorSize", "TileOnGroupSelectorActivation"})
        config.SetUseGroupValue(attribute, selectionFlag);
    config.SetValue("UseTerminalSelectorSettings", YesNo(Item<QCheckBox>(IDC_USE_TERMINAL_SELECTOR)->isChecked()),
                    selectionFlag);
    config.SetValue("EnableTiling", YesNo(Item<QCheckBox>(IDC_ENABLE_TILING)->isChecked()), selectionFlag);
    const bool menuFlag = Item<QCheckBox>(IDC_MAIN_MENU_GROUP)->isChecked();
    // As above, the main-menu dialog edits the values and this page supplies the common flag.
    for (const char* attribute : {"ShowMainMenu", "ShowVirtualKeyboard", "AllowRestart", "UseTerminalMenuSettings"})
        config.SetUseGroupValue(attribute, menuFlag);
    return true;
}

void CTermPropWizardServerGroupOptions::OnSelectorOptions()
{
    // Storing first matters because the tiling permission below is read from the configuration,
    // not from the check box. A box ticked a moment ago would otherwise still count as off.
    StoreSettings();
    CTermPropWizardSelectorOptions dialog(GetWindow());
    dialog.m_pConfig = m_pConfig;
    dialog.m_pServer = Server();
    dialog.m_nReadOnly = IsOwnSetting(*m_pConfig, "ShowSelector") ? 0 : 1;
    dialog.m_bTilingEnabled = m_pConfig->GetValue("EnableTiling") == "YES";
    dialog.DoModal();
}

void CTermPropWizardServerGroupOptions::OnTilingOptions()
{
    StoreSettings();
    CTermPropWizardTileOptions dialog(GetWindow());
    dialog.m_pConfig = m_pConfig;
    dialog.DoModal();
}

void CTermPropWizardServerGroupOptions::OnMainMenuOptions()
{
    CTermPropWizardMainMenuOptions dialog(GetWindow());
    dialog.m_pConfig = m_pConfig;
    dialog.m_pServer = Server();
    // The main menu has its own ownership test, so it can be editable while the selector options
    // are inherited, and the other way round.
    dialog.m_nReadOnly = IsOwnSetting(*m_pConfig, "ShowMainMenu") ? 0 : 1;
    dialog.DoModal();
}

int CTermPropWizardServerGroupOptions::OnWizardNext()
{
    StoreSettings();
    return 0;
}

// Returns a page id to jump to, or 0 for the neighbour page. A user without
// "SelectTerminalServerGroups" goes back to IDD_USER_SERVER_GROUPS. Users who pass both user tests
// share the last line with terminals.
int CTermPropWizardServerGroupOptions::OnWizardBack()
{
    if (!m_pConfig) return 0;
    CNodeConfiguration& config = *m_pConfig;
    const int workstations = config.GetWorkstationGroupCount();
    StoreSettings();
    if (IsUserKind()) {
        if (config.GetValue("SelectTerminalServerGroups") != "YES") return IDD_USER_SERVER_GROUPS;
        if (config.UsesTerminalServicesGroup()) return 0;
    }
    if (!IsUserKind() && ServerVersion() >= 8 && config.GetValue("NumberOfMonitors") != "1") return IDD_SCREEN_OPTIONS;
    // For example, a single terminal with one monitor and one workstation group returns to
    // IDD_FINISH_DC_WS; with no workstation group, or for a group kind, it returns to IDD_SERVERS.
    return config.IsGroupKind() || workstations <= 0 ? IDD_SERVERS : IDD_FINISH_DC_WS;
}
