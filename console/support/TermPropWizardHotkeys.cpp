/*
 * Edits the hotkeys of a terminal or user: a check box turns each on, and a picker dialog chooses
 * its keys. OnSetActive loads the configuration into check boxes and members, and UpdateControls
 * then decides what can be used. The Change handlers alter only the members, after checking the
 * choice against other hotkeys, and StoreSettings writes boxes and members back together. The page
 * follows one group setting, that of "GroupHotkeysEnabled", for all its values.
 */
#include "TermPropWizardHotkeys.h"

#include "Atoi.h"
#include "DlgTemplateBuilder.h"
#include "GroupSetting.h"
#include "NodeConfiguration.h"
#include "SelectHotkeys.h"
#include "TerminalWizardIds.h"
#include "UserPrompts.h"
#include "WizardFinishButton.h"

#include <QCheckBox>
#include <QPushButton>

#include <string>

namespace {

// Two hotkeys clash only when key code and state both match; the same key with another state is
// allowed.
bool Same(int code, int state, int otherCode, int otherState) { return code == otherCode && state == otherState; }

}  // namespace

CTermPropWizardHotkeys::CTermPropWizardHotkeys(int headerTitle, int headerSubTitle, int)
    : CTermPropWizardPage(IDD_HOTKEYS, headerTitle, headerSubTitle)
{
}

void CTermPropWizardHotkeys::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddGroupBox("Terminal Hotkeys", 0, QRect(7, 0, 303, 120), IDC_HOTKEYS_BOX);
    builder.AddButton("Group Setting", BS_AUTOCHECKBOX, QRect(226, 12, 78, 10), IDC_HOTKEYS_GROUP);
    builder.AddButton("Use Terminal Settings", BS_AUTOCHECKBOX, QRect(16, 12, 150, 10), IDC_USE_TERMINAL_HOTKEYS);
    builder.AddButton("Enable Fallomir Hotkeys", BS_AUTOCHECKBOX, QRect(16, 32, 150, 10), IDC_FALLOMIR_HOTKEY);
    builder.AddButton("Change Hotkeys", 0, QRect(200, 30, 80, 14), IDC_CHANGE_FALLOMIR);
    builder.AddButton("Enable Display Client Hotkeys", BS_AUTOCHECKBOX, QRect(16, 54, 150, 10), IDC_CLIENT_HOTKEYS);
    builder.AddButton("Change Hotkeys", 0, QRect(200, 52, 80, 14), IDC_CHANGE_CLIENT);
    builder.AddButton("Enable Tiling Hotkey", BS_AUTOCHECKBOX, QRect(16, 76, 150, 10), IDC_TILE_HOTKEY);
    builder.AddButton("Change Hotkey", 0, QRect(200, 74, 80, 14), IDC_CHANGE_TILE);
    builder.AddButton("Enable Main Menu Hotkey", BS_AUTOCHECKBOX, QRect(16, 98, 150, 10), IDC_MAIN_MENU_HOTKEY);
    builder.AddButton("Change Hotkey", 0, QRect(200, 96, 80, 14), IDC_CHANGE_MAIN_MENU);
}

void CTermPropWizardHotkeys::OnInitDialog()
{
    // Qt emits clicked for the user's action but not for setChecked, so loading the boxes or
    // clearing one in UpdateControls does not call back into UpdateControls.
    for (int id : {IDC_USE_TERMINAL_HOTKEYS, IDC_FALLOMIR_HOTKEY, IDC_CLIENT_HOTKEYS, IDC_MAIN_MENU_HOTKEY, IDC_TILE_HOTKEY})
        Handle(Item<QCheckBox>(id), &QCheckBox::clicked, [this] { UpdateControls(); });
    Handle(Item<QPushButton>(IDC_CHANGE_FALLOMIR), &QPushButton::clicked, [this] { ChangeFallomirHotkey(); });
    Handle(Item<QPushButton>(IDC_CHANGE_CLIENT), &QPushButton::clicked, [this] { ChangeDisplayClientHotkeys(); });
    Handle(Item<QPushButton>(IDC_CHANGE_TILE), &QPushButton::clicked, [this] { ChangeTileHotkey(); });
    Handle(Item<QPushButton>(IDC_CHANGE_MAIN_MENU), &QPushButton::clicked, [this] { ChangeMainMenuHotkey(); });
}

bool CTermPropWizardHotkeys::IsUserKind() const { return Kind() == KIND_USER || Kind() == KIND_USER_GROUP; }

// Sets visibility by kind and server version, then loads the values. UpdateControls has to come
// last because it reads the check boxes that LoadHotkeys sets.
void CTermPropWizardHotkeys::OnSetActive()
{
    if (!m_pConfig) return;
    LoadGroupSetting(*Item<QCheckBox>(IDC_HOTKEYS_GROUP), *m_pConfig, "GroupHotkeysEnabled");
    // Only an explicit "NO" hides the main menu hotkey; an empty value leaves it visible. User
    // kinds do not get it at all.
    const bool mainMenu = !IsUserKind() && m_pConfig->GetValue("UseContextKey") != "NO";
    Item<QWidget>(IDC_MAIN_MENU_HOTKEY)->setVisible(mainMenu);
    Item<QWidget>(IDC_CHANGE_MAIN_MENU)->setVisible(mainMenu);
    // The tiling controls are hidden for server versions below 9, but their values are still
    // loaded and stored.
    Item<QWidget>(IDC_TILE_HOTKEY)->setVisible(ServerVersion() >= 9);
    Item<QWidget>(IDC_CHANGE_TILE)->setVisible(ServerVersion() >= 9);
    Item<QWidget>(IDC_USE_TERMINAL_HOTKEYS)->setVisible(IsUserKind());
    LoadHotkeys();
    UpdateControls();
}

// Copies the attributes into check boxes and members. The next and previous keys have a code each
// but share one state, m_nGroupState. The enabling word differs too: the Fallomir hotkey uses
// "ENABLED" where the others use "YES".
void CTermPropWizardHotkeys::LoadHotkeys()
{
    const CNodeConfiguration& config = *m_pConfig;
    const auto number = [&config](const char* attribute) { return Atoi(config.GetValue(attribute)); };
    Item<QCheckBox>(IDC_CLIENT_HOTKEYS)->setChecked(config.GetValue("GroupHotkeysEnabled") == "YES");
    Item<QCheckBox>(IDC_FALLOMIR_HOTKEY)->setChecked(config.GetValue("FallomirHotkeyEnabled") == "ENABLED");
    m_nFallomirCode = number("FallomirHotkeyCode");
    m_nFallomirState = number("FallomirHotkeyState");
    m_nNextCode = number("GroupHotkeyNext");
    m_nPrevCode = number("GroupHotkeyPrev");
    m_nGroupState = number("GroupHotkeyState");
    if (!IsUserKind()) {
        Item<QCheckBox>(IDC_MAIN_MENU_HOTKEY)->setChecked(config.GetValue("MainMenuHotkeyEnabled") == "YES");
        m_nMainMenuCode = number("MainMenuHotkeyCode");
        m_nMainMenuState = number("MainMenuHotkeyState");
    }
    Item<QCheckBox>(IDC_TILE_HOTKEY)->setChecked(config.GetValue("TileHotkeyEnabled") == "YES");
    m_nTileCode = number("TileHotkeyCode");
    m_nTileState = number("TileHotkeyState");
    if (IsUserKind()) Item<QCheckBox>(IDC_USE_TERMINAL_HOTKEYS)->setChecked(config.GetValue("UseTerminalHotkeys") == "YES");
}

// Tells whether tiling is switched on anywhere it could apply. User kinds and terminals with one
// monitor have a single "EnableTiling" value; otherwise one screen with tiling is enough. With 2
// monitors and 2 screens, "Screen1_EnableTiling" and "Screen2_EnableTiling" are read. At most 5
// screens are looked at, whatever the stored number says.
bool CTermPropWizardHotkeys::TilingAvailable() const
{
    const CNodeConfiguration& config = *m_pConfig;
    if (IsUserKind() || Atoi(config.GetValue("NumberOfMonitors")) <= 1) return config.GetValue("EnableTiling") == "YES";
    const int screens = Atoi(config.GetValue("NumberOfScreens"));
    for (int screen = 1; screen <= screens && screen <= 5; ++screen)
        if (config.GetValue("Screen" + std::to_string(screen) + "_EnableTiling") == "YES") return true;
    return false;
}

// Brings the enabled state of the controls in line with the inheritance, the check boxes and the
// configuration. It can run repeatedly, and does so after each click on one of the hotkey boxes.
void CTermPropWizardHotkeys::UpdateControls()
{
    if (!m_pConfig) return;
    CNodeConfiguration& config = *m_pConfig;
    // The group box is offered only where a group holds the setting itself; an inherited setting
    // cannot be passed on from here.
    Item<QWidget>(IDC_HOTKEYS_GROUP)->setVisible(config.IsGroupKind() && IsOwnSetting(config, "GroupHotkeysEnabled"));
    const bool inherited = !IsOwnSetting(config, "GroupHotkeysEnabled");
    const bool useTerminal = IsUserKind() && Item<QCheckBox>(IDC_USE_TERMINAL_HOTKEYS)->isChecked();
    const int all[] = {IDC_CLIENT_HOTKEYS, IDC_CHANGE_CLIENT, IDC_FALLOMIR_HOTKEY, IDC_CHANGE_FALLOMIR,
                       IDC_TILE_HOTKEY,    IDC_CHANGE_TILE,   IDC_MAIN_MENU_HOTKEY, IDC_CHANGE_MAIN_MENU};
    // Inherited values and a user who takes the terminal's hotkeys both lock the hotkey controls,
    // whose check marks stay as they are. In the second case the "Use Terminal Settings" box stays
    // enabled, or the user could not untick it again.
    if (inherited || useTerminal) {
        for (int id : all) Item<QWidget>(id)->setEnabled(false);
        Item<QWidget>(IDC_USE_TERMINAL_HOTKEYS)->setEnabled(!inherited);
    } else {
        const auto checked = [this](int id) { return Item<QCheckBox>(id)->isChecked(); };
        Item<QWidget>(IDC_USE_TERMINAL_HOTKEYS)->setEnabled(true);
        Item<QWidget>(IDC_CLIENT_HOTKEYS)->setEnabled(true);
        Item<QWidget>(IDC_CHANGE_CLIENT)->setEnabled(checked(IDC_CLIENT_HOTKEYS));
        auto* tile = Item<QCheckBox>(IDC_TILE_HOTKEY);
        tile->setEnabled(TilingAvailable());
        // Unticks the box as well as disabling it, so that StoreSettings writes "NO" for a hotkey
        // that has nothing to tile. The button below reads the box afterwards and follows.
        if (!TilingAvailable()) tile->setChecked(false);
        Item<QWidget>(IDC_CHANGE_TILE)->setEnabled(tile->isChecked());
        Item<QWidget>(IDC_MAIN_MENU_HOTKEY)->setEnabled(true);
        Item<QWidget>(IDC_CHANGE_MAIN_MENU)->setEnabled(checked(IDC_MAIN_MENU_HOTKEY));
        auto* fallomir = Item<QCheckBox>(IDC_FALLOMIR_HOTKEY);
        // A user can have the Fallomir hotkey regardless of this configuration; a terminal needs
        // Fallomir in use, or the box is cleared and will be stored as "DISABLED".
        if (IsUserKind() || config.UsesFallomir()) {
            fallomir->setEnabled(true);
            Item<QWidget>(IDC_CHANGE_FALLOMIR)->setEnabled(fallomir->isChecked());
        } else {
            fallomir->setEnabled(false);
            fallomir->setChecked(false);
            Item<QWidget>(IDC_CHANGE_FALLOMIR)->setEnabled(false);
        }
    }
    // Runs in both branches, so the finish button is brought up to date after each change.
    UpdateWizardFinishButton(*this, m_pConfig);
}

// Runs the picker until its choice is accepted or the user cancels. The callback returns the text
// of the conflict, and an empty text means there is none. After a conflict the same picker object
// is opened again. False means cancelled, and the callers then leave their members untouched.
bool CTermPropWizardHotkeys::RunPicker(CSelectHotkeys& picker,
                                       const std::function<std::string(const CSelectHotkeys&)>& collision)
{
    while (picker.DoModal() == IDOK) {
        const std::string message = collision(picker);
        if (message.empty()) return true;
        UserPrompts().MessageBox(message, "Hotkey Conflict", MB_OK);
    }
    return false;
}

// Offers one hotkey, limited to function keys. Nothing reaches the configuration here: the members
// change after an accepted choice, and StoreSettings writes them later.
void CTermPropWizardHotkeys::ChangeFallomirHotkey()
{
    CSelectHotkeys picker(GetWindow());
    picker.m_nShowSecond = 0;
    picker.m_nShowSecondModifiers = 0;
    picker.m_strFirstTitle = "Fallomir Hotkey";
    picker.m_keys.AddFunctionKeys();
    picker.m_nFirstCode = m_nFallomirCode;
    picker.m_nFirstState = m_nFallomirState;
    // The next and previous keys are both compared with m_nGroupState, the state they share. The
    // comparison takes no account of whether the other hotkey is enabled, so a key stored for a
    // disabled one is still refused.
    const bool chosen = RunPicker(picker, [this](const CSelectHotkeys& p) -> std::string {
        if (Same(p.m_nFirstCode, p.m_nFirstState, m_nNextCode, m_nGroupState))
            return "Cannot have Next Display Client Hotkey and Fallomir Hotkey be the same";
        if (Same(p.m_nFirstCode, p.m_nFirstState, m_nPrevCode, m_nGroupState))
            return "Cannot have Previous Display Client Hotkey and Fallomir Hotkey be the same";
        if (Same(p.m_nFirstCode, p.m_nFirstState, m_nMainMenuCode, m_nMainMenuState))
            return "Cannot have Switch User Hotkey and Fallomir Hotkey be the same";
        return "";
    });
    if (!chosen) return;
    m_nFallomirCode = picker.m_nFirstCode;
    m_nFallomirState = picker.m_nFirstState;
}

// Unlike the Fallomir picker, this one also offers digits, navigation keys and letters. The
// messages call the main menu hotkey "Switch User".
void CTermPropWizardHotkeys::ChangeMainMenuHotkey()
{
    CSelectHotkeys picker(GetWindow());
    picker.m_nShowSecond = 0;
    picker.m_nShowSecondModifiers = 0;
    picker.m_strFirstTitle = "Switch User Hotkey";
    picker.m_keys.AddFunctionKeys();
    picker.m_keys.AddDigitKeys();
    picker.m_keys.AddNavigationKeys();
    picker.m_keys.AddLetterKeys();
    picker.m_nFirstCode = m_nMainMenuCode;
    picker.m_nFirstState = m_nMainMenuState;
    const bool chosen = RunPicker(picker, [this](const CSelectHotkeys& p) -> std::string {
        if (Same(p.m_nFirstCode, p.m_nFirstState, m_nNextCode, m_nGroupState))
            return "Cannot have Next Display Client Hotkey and Switch User Hotkey be the same";
        if (Same(p.m_nFirstCode, p.m_nFirstState, m_nPrevCode, m_nGroupState))
            return "Cannot have Previous Display Client Hotkey and Switch User Hotkey be the same";
        if (Same(p.m_nFirstCode, p.m_nFirstState, m_nFallomirCode, m_nFallomirState))
            return "Cannot have Fallomir Hotkey and Switch User Hotkey be the same";
        return "";
    });
    if (!chosen) return;
    m_nMainMenuCode = picker.m_nFirstCode;
    m_nMainMenuState = picker.m_nFirstState;
}

// Works as the other single-key pickers do: the current tile key is the start value, and code and
// state are taken over together.
void CTermPropWizardHotkeys::ChangeTileHotkey()
{
    CSelectHotkeys picker(GetWindow());
    picker.m_nShowSecond = 0;
    picker.m_nShowSecondModifiers = 0;
    picker.m_strFirstTitle = "Tile Hotkey";
    picker.m_keys.AddFunctionKeys();
    picker.m_keys.AddDigitKeys();
    picker.m_keys.AddNavigationKeys();
    picker.m_keys.AddLetterKeys();
    picker.m_nFirstCode = m_nTileCode;
    picker.m_nFirstState = m_nTileState;
    const bool chosen = RunPicker(picker, [this](const CSelectHotkeys& p) -> std::string {
        if (Same(p.m_nFirstCode, p.m_nFirstState, m_nNextCode, m_nGroupState))
            return "Cannot have Next Display Client Hotkey and Tile Hotkey be the same";
        if (Same(p.m_nFirstCode, p.m_nFirstState, m_nPrevCode, m_nGroupState))
            return "Cannot have Previous Display Client Hotkey and Tile Hotkey be the same";
        if (Same(p.m_nFirstCode, p.m_nFirstState, m_nFallomirCode, m_nFallomirState))
            return "Cannot have Fallomir Hotkey and Switch Tile Hotkey be the same";
        return "";
    });
    if (!chosen) return;
    m_nTileCode = picker.m_nFirstCode;
    m_nTileState = picker.m_nFirstState;
}

// Picks the next and previous keys in one dialog. Both start from m_nGroupState and the modifiers
// are linked, because the configuration has one state for the pair. Letters are not offered.
void CTermPropWizardHotkeys::ChangeDisplayClientHotkeys()
{
    CSelectHotkeys picker(GetWindow());
    picker.m_nLinkModifiers = 1;
    picker.m_keys.AddFunctionKeys();
    picker.m_keys.AddDigitKeys();
    picker.m_keys.AddNavigationKeys();
    picker.m_nFirstCode = m_nNextCode;
    picker.m_nSecondCode = m_nPrevCode;
    picker.m_nFirstState = m_nGroupState;
    picker.m_nSecondState = m_nGroupState;
    const bool chosen = RunPicker(picker, [this](const CSelectHotkeys& p) -> std::string {
        if (Same(p.m_nFirstCode, p.m_nFirstState, m_nFallomirCode, m_nFallomirState))
            return "Cannot have Next Display Client Hotkey and Fallomir Hotkey be the same";
        if (Same(p.m_nSecondCode, p.m_nSecondState, m_nFallomirCode, m_nFallomirState))
            return "Cannot have Prev Display Client Hotkey and Fallomir Hotkey be the same";
        if (Same(p.m_nFirstCode, p.m_nFirstState, m_nMainMenuCode, m_nMainMenuState))
            return "Cannot have Next Display Client Hotkey and Switch User Hotkey be the same";
        if (Same(p.m_nSecondCode, p.m_nSecondState, m_nMainMenuCode, m_nMainMenuState))
            return "Cannot have Prev Display Client Hotkey and Switch User Hotkey be the same";
        // This compares the two new choices with each other. The other tests use the members,
        // which still hold the old next and previous keys at this point.
        if (Same(p.m_nFirstCode, p.m_nFirstState, p.m_nSecondCode, p.m_nSecondState))
            return "Cannot have Prev Display Client Hotkey and Next Display Client Hotkey be the same";
        return "";
    });
    if (!chosen) return;
    m_nNextCode = picker.m_nFirstCode;
    m_nPrevCode = picker.m_nSecondCode;
    // With the modifiers linked, the first key's state stands for both.
    m_nGroupState = picker.m_nFirstState;
}

// Writes all values of the page, including those of hidden or disabled controls. Before the window
// exists there are no check boxes to read, so it reports success without writing.
bool CTermPropWizardHotkeys::StoreSettings()
{
    if (!m_pConfig || !GetWindow()) return true;
    CNodeConfiguration& config = *m_pConfig;
    // The group flag goes with each value written below, so the hotkey settings are passed on to
    // the group's members together or not at all.
    const bool flag = Item<QCheckBox>(IDC_HOTKEYS_GROUP)->isChecked();
    const auto checked = [this](int id) { return Item<QCheckBox>(id)->isChecked(); };
    config.SetValue("UseTerminalHotkeys", YesNo(checked(IDC_USE_TERMINAL_HOTKEYS)), flag);
    config.SetValue("GroupHotkeysEnabled", YesNo(checked(IDC_CLIENT_HOTKEYS)), flag);
    config.SetValue("FallomirHotkeyEnabled", checked(IDC_FALLOMIR_HOTKEY) ? "ENABLED" : "DISABLED", flag);
    config.SetValue("TileHotkeyEnabled", YesNo(checked(IDC_TILE_HOTKEY)), flag);
    config.SetValue("MainMenuHotkeyEnabled", YesNo(checked(IDC_MAIN_MENU_HOTKEY)), flag);
    const std::pair<const char*, int> numbers[] = {{"FallomirHotkeyCode", m_nFallomirCode}, {"FallomirHotkeyState", m_nFallomirState},
                                                   {"GroupHotkeyNext", m_nNextCode},        {"GroupHotkeyPrev", m_nPrevCode},
                                                   {"GroupHotkeyState", m_nGroupState},     {"MainMenuHotkeyCode", m_nMainMenuCode},
                                                   {"MainMenuHotkeyState", m_nMainMenuState}, {"TileHotkeyCode", m_nTileCode},
                                                   {"TileHotkeyState", m_nTileState}};
    // Numbers are stored as decimal text, which LoadHotkeys reads back with Atoi: a code of 112 is
    // written as "112".
    for (const auto& [attribute, value] : numbers) config.SetValue(attribute, std::to_string(value), flag);
    return true;
}

// Saves first, then names the page to return to. User kinds get 0, which names no page. Terminals
// go to the group options if the server is older than version 8 or there is exactly one monitor,
// and to the screen options otherwise.
int CTermPropWizardHotkeys::OnWizardBack()
{
    StoreSettings();
    if (!m_pConfig || IsUserKind()) return 0;
    return ServerVersion() < 8 || m_pConfig->GetValue("NumberOfMonitors") == "1" ? IDD_SERVER_GROUP_OPTIONS
                                                                                  : IDD_SCREEN_OPTIONS;
}
