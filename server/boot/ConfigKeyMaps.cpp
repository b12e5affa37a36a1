/*
 * Translates attribute names as stored in the database into the keys used in configuration items,
 * with one map each for terminals, users and overlays. Constant tables are copied into the maps by
 * the Init and Build functions, and InitConfigKeyMaps fills those that are still empty. The
 * lookups read the maps without filling them, so one of these calls has to come first. Nothing
 * here locks, which means that filling must be finished before other threads look anything up.
 */
#include "ConfigKeyMaps.h"

#include <array>
#include <cstdio>
#include <utility>

namespace {

using KeyPair = std::pair<const char*, const char*>;

// The size must equal the number of entries: more would not compile, and fewer would leave pairs
// of null pointers at the end for Assign to hand to the map. The order of the entries has no
// effect on a lookup. The same holds for the other tables.
constexpr std::array<KeyPair, 72> kTerminalKeys{{
    {"Name", "NAME"},
    {"MainMenuHotkeyEnabled", "MAIN_MENU_HOTKEY_ENABLED"},
    {"MAC", "MAC"},
    {"MainMenuHotkeyCode", "MAIN_MENU_HOTKEY_CODE"},
    {"Model", "MODEL"},
    {"MainMenuHotkeyState", "MAIN_MENU_HOTKEY_STATE"},
    {"UseServerGroups", "USE_SERVER_GROUPS"},
    {"EnableGroupHotWindows", "ENABLE_GROUP_HOTWINS"},
    {"Username", "USERNAME"},
    {"DisableKeys", "DISABLE_KEYS"},
    {"Password", "PASSWORD"},
    {"AllowShadow", "ALLOW_SHADOW"},
    {"Domain", "DOMAIN"},
    {"AllowInteractiveShadow", "ALLOW_INTERACTIVE_SHADOW"},
    {"ConnectionType", "CONNTYPE"},
    {"RedirectCOMPorts", "REDIRECTCOMPORTS"},
    {"UseMultisession", "USE_MULTISESSION"},
    {"RedirectDrives", "REDIRECTDRIVES"},
    {"UsePublishedApp", "PUBAPP"},
    {"RedirectPrinters", "REDIRECTPRINTERS"},
    {"InitialProgramWorkingDir", "WORKDIR"},
    {"RedirectSound", "REDIRECTSOUND"},
    {"VideoMode", "VIDEO_MODE"},
    {"RedirectSmartCards", "REDIRECTSMARTCARDS"},
    {"ICAEncryption", "ICAENCRYPTION"},
    {"ExperienceSetting", "EXPERIENCE_SETTING"},
    {"RDPEncryption", "RDPENCRYPTION"},
    {"AllowClientClose", "ALLOWCLIENTCLOSE"},
    {"ICABrowser", "ICA_BROWSER"},
    {"AllowClientSizing", "ALLOWCLIENTSIZING"},
    {"CustomModeline", "CUSTOM_MODELINE"},
    {"UseContextKey", "USE_CONTEXT_KEY"},
    {"Replaceable", "REPLACEABLE"},
    {"ShowMainMenu", "SHOW_MAIN_MENU"},
    {"Disabled", "DISABLED"},
    {"AllowRestart", "ALLOW_RESTART"},
    {"PingTimeout", "PINGTIMEOUT"},
    {"ShowVirtualKeyboard", "SHOW_VIRTUAL_KEYBOARD"},
    {"PingRetry", "PINGRETRY"},
    {"ShowStatusMessages", "SHOW_STATUS_MESSAGES"},
    {"MonitorInterval", "ICAMONITORINTERVAL"},
    {"NumberOfMonitors", "NUM_MONITORS"},
    {"EnforcePrimary", "ENFORCEPRIMARY"},
    {"NumberOfScreens", "NUM_SCREENS"},
    {"EnforcePrimaryRetries", "PRIMARYRETRY"},
    {"SentrelMainScreen", "SL_MAIN_SCREEN"},
    {"ICAAlternateAddress", "ICAALTERNATEADDRESS"},
    {"EnableTiling", "TILE_ALLOWED"},
    {"Brevanes", "BREVANE"},
    {"TileShowGrid", "TILE_SHOW_GRID"},
    {"ShowSelector", "SHOW_SELECTOR"},
    {"TileInactiveTime", "TILE_INACTIVE_TIME"},
    {"AutoHideSelector", "AUTOHIDE_SELECTOR"},
    {"TileHotkeyEnabled", "TILE_HOTKEY_ENABLED"},
    {"SelectorSize", "SELECTOR_SIZE"},
    {"TileHotkeyCode", "TILE_HOTKEY_CODE"},
    {"TerminalEffects", "TERMINAL_EFFECTS"},
    {"TileHotkeyState", "TILE_HOTKEY_STATE"},
    {"GroupHotkeysEnabled", "ENABLE_GROUP_HOTKEYS"},
    {"TileOnGroupSelectorActivation", "TILE_ON_GROUPSELECTOR"},
    {"GroupHotkeyPrev", "GROUP_HOTKEY_PREV"},
    {"TileOnStartup", "TILE_ON_STARTUP"},
    {"GroupHotkeyNext", "GROUP_HOTKEY_NEXT"},
    {"TileOnRightClick", "TILE_ON_RIGHTCLICK"},
    {"GroupHotkeyState", "GROUP_HOTKEY_STATE"},
    {"TileWithMainMenu", "TILE_WITH_MAINMENU"},
    {"FMHotkeyEnabled", "HOTKEYENABLED"},
    {"TileInteractive", "TILE_INTERACTIVE"},
    {"FMHotkeyCode", "HOTKEYCODE"},
    {"UseMultipleWindows", "USE_MULTIPLE_WINDOWS"},
    {"FMHotkeyState", "HOTKEYSTATE"},
    {"MaintainMonitorConnection", "MAINTAIN_MONITOR_CONNECTION"},
}};

// Each screen N of 1 to 5 sends "ScreenN_<suffix>" as "SCR_N_<key part>".
constexpr std::array<KeyPair, 16> kScreenKeys{{
    {"XPosition", "X"},
    {"YPosition", "Y"},
    {"Width", "WIDTH"},
    {"Height", "HEIGHT"},
    {"ShowSelector", "SHOW_SELECTOR"},
    {"AutoHideSelector", "AUTOHIDE_SELECTOR"},
    {"SelectorSize", "SELECTOR_SIZE"},
    {"AllowGroupMovement", "ALLOW_GROUP_MOVE"},
    {"EnableTiling", "TILE_ALLOWED"},
    {"TileShowGrid", "TILE_SHOW_GRID"},
    {"TileInactiveTime", "TILE_INACTIVE_TIME"},
    {"TileOnGroupSelectorActivation", "TILE_ON_GROUPSELECTOR"},
    {"TileOnStartup", "TILE_ON_STARTUP"},
    {"TileOnRightClick", "TILE_ON_RIGHTCLICK"},
    {"TileWithMainMenu", "TILE_WITH_MAINMENU"},
    {"TileInteractive", "TILE_INTERACTIVE"},
}};
// With 16 suffixes a screen this adds 80 names to the 72 of the table above, 152 in the terminal
// map. A further screen needs only a higher number here.
constexpr int kKeyedScreens = 5;

// Two of these names are assigned twice with the same key.
constexpr std::array<KeyPair, 39> kUserKeys{{
    {"Name", "NAME"},
    {"Password", "USER_PASSWORD"},
    {"AllowPasswordChange", "ALLOW_PASSWORD_CHANGE"},
    {"RequirePasswordChange", "REQUIRE_PASSWORD_CHANGE"},
    {"WindowsUsername", "USERNAME"},
    {"WindowsPassword", "PASSWORD"},
    {"Domain", "DOMAIN"},
    {"CardNumber", "CARDNUMBER"},
    {"AlwaysPromptForPassword", "ALWAYS_PROMPT_FOR_USER_PW"},
    {"UseMultisession", "USE_MULTISESSION"},
    {"ShowSelector", "SHOW_SELECTOR"},
    {"AutoHideSelector", "AUTOHIDE_SELECTOR"},
    {"TerminalEffects", "TERMINAL_EFFECTS"},
    {"GroupHotkeysEnabled", "ENABLE_GROUP_HOTKEYS"},
    {"GroupHotkeyPrev", "GROUP_HOTKEY_PREV"},
    {"GroupHotkeyNext", "GROUP_HOTKEY_NEXT"},
    {"GroupHotkeyState", "GROUP_HOTKEY_STATE"},
    {"FMHotkeyEnabled", "HOTKEYENABLED"},
    {"FMHotkeyCode", "HOTKEYCODE"},
    {"FMHotkeyState", "HOTKEYSTATE"},
    {"EnableGroupHotWindows", "ENABLE_GROUP_HOTWINS"},
    {"DisableKeys", "DISABLE_KEYS"},
    {"AllowShadow", "ALLOW_SHADOW"},
    {"ShowMainMenu", "SHOW_MAIN_MENU"},
    {"AllowRestart", "ALLOW_RESTART"},
    {"InactivityTimeout", "INACTIVITY_TIMEOUT"},
    {"RequirePasswordChange", "REQUIRE_PASSWORD_CHANGE"},
    {"AllowPasswordChange", "ALLOW_PASSWORD_CHANGE"},
    {"UseContextKey", "USE_CONTEXT_KEY"},
    {"ActivateUserGroupOnLogin", "ACTIVATE_USER_GROUP_ON_LOGIN"},
    {"ShowStatusMessages", "SHOW_STATUS_MESSAGES"},
    {"EnableTiling", "TILE_ALLOWED"},
    {"TileShowGrid", "TILE_SHOW_GRID"},
    {"TileInactiveTime", "TILE_INACTIVE_TIME"},
    {"TileOnGroupSelectorActivation", "TILE_ON_GROUPSELECTOR"},
    {"TileOnStartup", "TILE_ON_STARTUP"},
    {"TileOnRightClick", "TILE_ON_RIGHTCLICK"},
    {"TileWithMainMenu", "TILE_WITH_MAINMENU"},
    {"TileInteractive", "TILE_INTERACTIVE"},
}};

// An overlay attribute is sent only if it is listed here. Left, Top, Width and Height are also
// matched by name in AddOverlayConfiguration, which may convert them to pixels, so a renamed entry
// has to be changed there too.
constexpr std::array<KeyPair, 15> kOverlayKeys{{
    {"Name", "ovl_name"},
    {"Left", "x"},
    {"Top", "y"},
    {"Width", "width"},
    {"Height", "height"},
    {"Scale", "scale"},
    {"Crop", "crop"},
    {"BorderSize", "border_size"},
    {"CycleTime", "cycle_time"},
    {"NameSize", "name_size"},
    {"CycleEnabled", "cycle_enabled"},
    {"Enabled", "enabled"},
    {"Interactive", "interactive"},
    {"ShowFullCameraName", "show_full_camera_name"},
    {"NamePosition", "name_position"},
}};

// A static inside the function is built on the first call, so the map exists even if it is asked
// for while other static objects are still being set up. Each later call gives the same map.
ConfigKeyMap& TerminalMap()
{
    static ConfigKeyMap map;
    return map;
}
ConfigKeyMap& UserMap()
{
    static ConfigKeyMap map;
    return map;
}
ConfigKeyMap& OverlayMap()
{
    static ConfigKeyMap map;
    return map;
}

// The table size is deduced, so one function serves tables of different lengths. Assigning through
// [] overwrites, so a name listed twice keeps its last key and filling a map again changes
// nothing.
template <size_t N>
void Assign(ConfigKeyMap& map, const std::array<KeyPair, N>& pairs)
{
    for (const auto& [attribute, key] : pairs) map[attribute] = key;
}

std::string Find(const ConfigKeyMap& map, const std::string& attribute)
{
    // Uses find because [] would insert an empty entry for each unknown name, and a later
    // emptiness test would then take the map for filled.
    const auto found = map.find(attribute);
    return found == map.end() ? std::string() : found->second;
}

}  // namespace

// Gives a read-only view of the live map, not a copy: it is empty until the map is filled and
// shows the entries from then on.
const ConfigKeyMap& TerminalConfigKeyMap()
{
    return TerminalMap();
}
const ConfigKeyMap& UserConfigKeyMap()
{
    return UserMap();
}
const ConfigKeyMap& OverlayKeyMap()
{
    return OverlayMap();
}

void InitTerminalConfigKeys()
{
    ConfigKeyMap& map = TerminalMap();
    Assign(map, kTerminalKeys);
    for (int screen = 1; screen <= kKeyedScreens; ++screen)
        for (const auto& [suffix, part] : kScreenKeys)
        {
            const std::string number = std::to_string(screen);
            // Screen 2 with the suffix "XPosition" makes "Screen2_XPosition", sent as "SCR_2_X".
            map["Screen" + number + "_" + suffix] = "SCR_" + number + "_" + part;
        }
}

void InitUserConfigKeys()
{
    // A user's own Password goes out as USER_PASSWORD. The key PASSWORD belongs to WindowsPassword
    // here, but to Password in the terminal map, so the two maps cannot stand in for each other.
    Assign(UserMap(), kUserKeys);
}

void BuildOverlayKeyMap()
{
    Assign(OverlayMap(), kOverlayKeys);
}

// Each map is tested by itself, so one that was already filled through its own function is left
// alone, and repeated calls cost no more than three tests.
void InitConfigKeyMaps()
{
    if (TerminalMap().empty()) InitTerminalConfigKeys();
    if (UserMap().empty()) InitUserConfigKeys();
    if (OverlayMap().empty()) BuildOverlayKeyMap();
}

// "" means that the attribute has no terminal key; a caller should test for it before using the
// result as an item name.
std::string GetTerminalConfigKey(const std::string& attribute)
{
    return Find(TerminalMap(), attribute);
}

// Unlike the other two lookups, an unknown name comes back unchanged and so serves as its own key.
// An unfilled map therefore does not show up as empty results: "WindowsUsername" would simply
// return as it is instead of as "USERNAME".
std::string GetUserConfigKey(const std::string& attribute)
{
    const auto found = UserMap().find(attribute);
    return found == UserMap().end() ? attribute : found->second;
}

// AddOverlayConfiguration takes "" as the sign to skip the row, so an unfilled map would drop all
// of an overlay's settings without an error.
std::string LookupOverlayKey(const std::string& attribute)
{
    return Find(OverlayMap(), attribute);
}
