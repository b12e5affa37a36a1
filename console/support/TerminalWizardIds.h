/*
 * Gives names to the numbers by which the wizard's code finds its pages, dialogs, controls and
 * icons. A control number is not unique across the wizard: 1015 and 1083 each stand for many
 * different controls, so a number means something only together with the window it belongs to. Two
 * names with the same value cannot both be case labels in one switch. The constants have internal
 * linkage, so several sources can include them without clashing symbols.
 */
#pragma once
// Dialog, control and string numbers of the terminal wizard. The kinds of the configuration
// object (KIND_TERMINAL, KIND_USER_GROUP, ...) are the tree's node kinds.
#include "TreeIds.h"

// Pages, in the sheet's order.
constexpr int IDD_REPLACEMENT = 206;
// The order of the pages is that of these lines, not of the numbers: 206 is followed by 179, and
// 192 stands between 182 and 184. Sorting the list by value would lose the sheet's order.
constexpr int IDD_NAME = 179;
constexpr int IDD_HARDWARE = 180;
constexpr int IDD_TERMINAL_OPTIONS = 391;
constexpr int IDD_SERVER_GROUPS = 340;
constexpr int IDD_CONNECTION = 181;
constexpr int IDD_MULTI_MONITOR = 442;
constexpr int IDD_MONITOR_LAYOUT = 450;
constexpr int IDD_MULTI_MONITOR_TSG = 451;
constexpr int IDD_SCREEN_OPTIONS = 473;
constexpr int IDD_METAFRAME = 182;
constexpr int IDD_PUBLISHED_APP = 192;
constexpr int IDD_SERVERS = 184;
constexpr int IDD_SERVER_GROUP_OPTIONS = 341;
constexpr int IDD_HOTKEYS = 642;
constexpr int IDD_LOGIN = 186;
constexpr int IDD_VIDEO = 185;
constexpr int IDD_REDIRECT = 357;
constexpr int IDD_MODULES = 187;
constexpr int IDD_BREVANES = 204;
constexpr int IDD_MONITOR = 188;
constexpr int IDD_FINISH_DC_WS = 778;
constexpr int IDD_EDIT_TERMINAL_ID = 785;

// Name page.
constexpr int IDC_NAME = 1001;
constexpr int IDC_NAME_HINT = 1133;
constexpr int IDC_NAME_BOX = 1134;
constexpr int IDC_GROUP_PATH = 1366;
// The first of many names for 1015; a handler for it must know which page is showing, since on the
// hardware page the same number is IDC_CLEAR_ID.
constexpr int IDC_CHANGE_GROUP = 1015;
constexpr int IDC_GROUP_BOX = 1135;
constexpr int IDC_COPY_SETTINGS = 1083;
constexpr int IDC_COPY_FROM = 1368;
constexpr int IDC_COPY_BOX = 1136;
constexpr int IDC_PERMISSIONS = 1385;
constexpr int IDC_PERMISSIONS_GROUP = 1197;

// Hardware page and the terminal-id dialog.
constexpr int IDC_MAKE = 1005;
constexpr int IDC_MODEL = 1004;
constexpr int IDC_OEM_MODEL = 1040;
constexpr int IDC_VIDEO_CHIPSET = 1044;
constexpr int IDC_TOUCH_LABEL = 1045;
constexpr int IDC_TOUCH_TYPE = 1046;
constexpr int IDC_TERMINAL_ID = 1481;
constexpr int IDC_CLEAR_ID = 1015;
// 1016 is also IDC_CHANGE_FALLOMIR on the hotkeys page and IDC_CONFIGURE_MODULE on the modules
// page.
constexpr int IDC_EDIT_ID = 1016;
constexpr int IDC_NEW_TERMINAL_ID = 1710;

// Replacement page.
constexpr int IDC_BOOTED_FROM = 1215;
constexpr int IDC_REPLACE = 1055;
constexpr int IDC_CHOOSE_REPLACED = 1015;
constexpr int IDC_REPLACED_LABEL = 1407;
constexpr int IDC_REPLACED_PATH = 1406;

// Terminal options page.
constexpr int IDC_REPLACEABLE = 1192;
constexpr int IDC_REPLACEABLE_GROUP = 1193;
constexpr int IDC_SET_SCHEDULE = 1426;
constexpr int IDC_SCHEDULE = 1015;
constexpr int IDC_SCHEDULE_GROUP = 1195;
constexpr int IDC_EFFECTS = 1083;
constexpr int IDC_STATUS_MESSAGES = 1565;
constexpr int IDC_EFFECTS_GROUP = 1196;
constexpr int IDC_ALLOW_SHADOW = 1398;
constexpr int IDC_INTERACTIVE_SHADOW = 1403;
constexpr int IDC_SHADOW_GROUP = 1194;
constexpr int IDC_REPLACEMENT_BOX = 1422;
constexpr int IDC_EFFECTS_BOX = 1455;

// Terminal mode page.
constexpr int IDC_USE_DISPLAY_CLIENTS = 1667;
constexpr int IDC_DISPLAY_CLIENTS_GROUP = 1276;
constexpr int IDC_SENTREL = 1083;
// 1278 and 1279, the two group numbers of this page, serve again as IDC_SELECTION_GROUP and
// IDC_MAIN_MENU_GROUP on the interface options page.
constexpr int IDC_SENTREL_GROUP = 1278;
constexpr int IDC_MULTI_MONITOR = 1521;
constexpr int IDC_MULTI_MONITOR_GROUP = 1279;

// Connection page.
constexpr int IDC_CITRIX_ICA = 1141;
constexpr int IDC_DEVICE_SERVICES = 1142;
constexpr int IDC_RDP = 1143;
constexpr int IDC_CONNECTION_BOX = 1139;
constexpr int IDC_CONNECTION_GROUP = 1216;

// Monitor page.
constexpr int IDC_MONITOR_INTERVAL = 1100;
constexpr int IDC_MONITOR_TIMEOUT = 1105;
constexpr int IDC_MONITOR_RETRY = 1107;
constexpr int IDC_PRIMARY_MULTIPLIER = 1103;
// The spins are numbered in the order interval, timeout, retry, multiplier, but the fields are
// 1100, 1105, 1107 and 1103. The distances are 11, 7, 6 and 11, so no fixed offset leads from a
// field to its spin.
constexpr int IDC_INTERVAL_SPIN = 1111;
constexpr int IDC_TIMEOUT_SPIN = 1112;
constexpr int IDC_RETRY_SPIN = 1113;
constexpr int IDC_MULTIPLIER_SPIN = 1114;
constexpr int IDC_PRESET_BOX = 1148;
// The four presets run without a gap from 1149 to 1152, so they can be handled as a range; a
// number changed here has to keep that run whole.
constexpr int IDC_FAST = 1149;
constexpr int IDC_MEDIUM = 1150;
constexpr int IDC_SLOW = 1151;
constexpr int IDC_CUSTOM = 1152;
constexpr int IDC_MONITOR_GROUP = 1101;
constexpr int IDC_PRIMARY_DELAY = 1115;

// The user wizard's pages before and after its display clients.
constexpr int IDD_USER_SERVER_GROUPS = 379;
constexpr int IDD_USER_LOGIN = 376;

// Dialogs of the pages.
constexpr int IDD_APP_GROUP_OVERRIDE = 650;
constexpr int IDD_MAIN_MENU_OPTIONS = 388;
constexpr int IDD_TILE_OPTIONS = 643;
constexpr int IDD_SELECTOR_OPTIONS = 386;
constexpr int IDD_SELECT_HOTKEYS = 342;
constexpr int IDD_MODULE_LIST = 207;
constexpr int IDD_MODULE_PROPERTIES = 208;

// Video page.
constexpr int IDC_REFRESH_LABEL = 1490;
constexpr int IDC_RESOLUTION = 1482;
constexpr int IDC_COLOR_DEPTH = 1354;
constexpr int IDC_REFRESH_RATE = 1484;
constexpr int IDC_VIDEO_GROUP = 1033;
constexpr int IDC_VIDEO_BOX = 1145;
constexpr int IDC_VIDEO_HINT = 1146;

// Override dialog.
constexpr int IDC_OVERRIDE_LOGIN = 1601;
constexpr int IDC_OVERRIDE_USERNAME = 1191;
constexpr int IDC_OVERRIDE_PASSWORD = 1192;
constexpr int IDC_OVERRIDE_VERIFY = 1598;
// Domain and options take 1083 and 1084, the pair that is IDC_SHOW_KEYBOARD and IDC_SHOW_MAIN_MENU
// in the main-menu dialog.
constexpr int IDC_OVERRIDE_DOMAIN = 1083;
constexpr int IDC_OVERRIDE_DOMAIN_TEXT = 1187;
constexpr int IDC_OVERRIDE_OPTIONS = 1084;
constexpr int IDC_OVERRIDE_OPTIONS_TEXT = 1257;
constexpr int IDC_OVERRIDE_VIDEO = 1602;
constexpr int IDC_OVERRIDE_VIDEO_BOX = 1606;
// 1515 is also IDC_MONITOR_MODES_BOX on the multi-monitor video page.
constexpr int IDC_OVERRIDE_RESOLUTION_LABEL = 1515;
constexpr int IDC_OVERRIDE_DEPTH_LABEL = 1607;

// Display-client selection page.
constexpr int IDC_AVAILABLE = 1012;
constexpr int IDC_CHOSEN = 1212;
constexpr int IDC_AVAILABLE_LABEL = 1165;
constexpr int IDC_CHOSEN_LABEL = 1166;
constexpr int IDC_ADD = 1168;
constexpr int IDC_REMOVE = 1169;
constexpr int IDC_UP = 1173;
constexpr int IDC_DOWN = 1174;
constexpr int IDC_EDIT_LIST = 1015;
constexpr int IDC_OVERRIDE = 1595;
constexpr int IDC_LIST_GROUP = 1083;
constexpr int IDC_ENFORCE_PRIMARY = 1171;
constexpr int IDC_ENFORCE_PRIMARY_GROUP = 1172;
// The icons run down, up, remove, add, while the buttons above run add, remove, up, down. An icon
// therefore has to be paired with its button by name, not by counting along both lists.
constexpr int IDI_DOWN = 315;
constexpr int IDI_UP = 316;
constexpr int IDI_REMOVE = 317;
constexpr int IDI_ADD = 318;

// Terminal interface options page and the selector options dialog.
constexpr int IDC_SELECTION_BOX = 1552;
constexpr int IDC_SELECTION_GROUP = 1278;
constexpr int IDC_USE_TERMINAL_SELECTOR = 1381;
constexpr int IDC_SHOW_SELECTOR = 1083;
constexpr int IDC_SELECTOR_OPTIONS = 1018;
constexpr int IDC_ENABLE_TILING = 1584;
constexpr int IDC_TILING_OPTIONS = 1015;
constexpr int IDC_SCREEN_EDGE = 1424;
constexpr int IDC_MAIN_MENU_BOX = 1419;
constexpr int IDC_MAIN_MENU_GROUP = 1279;
constexpr int IDC_MAIN_MENU_OPTIONS = 1019;
constexpr int IDC_AUTO_HIDE = 1084;
// Equal to IDC_SHOW_SELECTOR in this same section, so the two belong to different windows: on one
// window they would be a single control.
constexpr int IDC_TILE_ON_SELECTOR = 1083;
constexpr int IDC_SELECTOR_SIZE = 1420;
constexpr int IDC_SELECTOR_SIZE_LABEL = 1421;

// Main-menu and tile option dialogs.
constexpr int IDC_ALLOW_RESTART = 1409;
constexpr int IDC_SHOW_MAIN_MENU = 1084;
constexpr int IDC_SHOW_KEYBOARD = 1083;
constexpr int IDC_USE_TERMINAL_MENU = 1382;
constexpr int IDC_TILE_TIME = 1586;
constexpr int IDC_TILE_TIME_LABEL = 1585;
// Shares 1083 with IDC_SHOW_KEYBOARD above, which works only because the main-menu and the tile
// options are separate dialogs.
constexpr int IDC_TILE_GRID = 1083;
constexpr int IDC_TILE_STARTUP = 1587;
constexpr int IDC_TILE_RIGHT_CLICK = 1588;
constexpr int IDC_TILE_MAIN_MENU = 1589;
constexpr int IDC_TILE_INTERACTIVE = 1603;

// Hotkeys page and picker.
constexpr int IDC_HOTKEYS_GROUP = 1582;
constexpr int IDC_USE_TERMINAL_HOTKEYS = 1380;
constexpr int IDC_FALLOMIR_HOTKEY = 1274;
constexpr int IDC_CHANGE_FALLOMIR = 1016;
constexpr int IDC_CLIENT_HOTKEYS = 1581;
constexpr int IDC_CHANGE_CLIENT = 1580;
constexpr int IDC_TILE_HOTKEY = 1375;
constexpr int IDC_CHANGE_TILE = 1020;
constexpr int IDC_MAIN_MENU_HOTKEY = 1374;
constexpr int IDC_CHANGE_MAIN_MENU = 1017;
constexpr int IDC_HOTKEYS_BOX = 1277;
constexpr int IDC_FIRST_BOX = 1283;
// The step from the first hotkey to the second is not the same for all its controls. Box and keys
// are one apart, 1283 to 1284 and 1279 to 1280, but control and alt are two apart. Adding one to
// IDC_FIRST_CONTROL gives 1286, which is IDC_FIRST_ALT.
constexpr int IDC_FIRST_KEYS = 1279;
constexpr int IDC_FIRST_CONTROL = 1285;
constexpr int IDC_FIRST_ALT = 1286;
constexpr int IDC_SECOND_BOX = 1284;
constexpr int IDC_SECOND_KEYS = 1280;
constexpr int IDC_SECOND_CONTROL = 1287;
constexpr int IDC_SECOND_ALT = 1288;

// Login page.
constexpr int IDC_USERNAME = 1054;
constexpr int IDC_PASSWORD = 1056;
constexpr int IDC_VERIFY_PASSWORD = 1059;
constexpr int IDC_DOMAIN = 1057;
constexpr int IDC_VERIFY = 1015;
constexpr int IDC_MISMATCH = 1313;
// 1143 is IDC_RDP on the connection page, and IDC_LOGIN_BOX below shares 1142 with
// IDC_DEVICE_SERVICES there.
constexpr int IDC_PROGRAM_BOX = 1143;
constexpr int IDC_PROGRAM_HINT = 1144;
constexpr int IDC_PROGRAM_GROUP = 1055;
constexpr int IDC_PROGRAM_PATH_LABEL = 1614;
constexpr int IDC_PROGRAM_PATH = 1058;
constexpr int IDC_BROWSE_PROGRAM = 1177;
constexpr int IDC_PROGRAM_OPTIONS_LABEL = 1612;
constexpr int IDC_PROGRAM_OPTIONS = 1060;
constexpr int IDC_PROGRAM_FOLDER_LABEL = 1579;
constexpr int IDC_PROGRAM_FOLDER = 1578;
constexpr int IDC_LOGIN_BOX = 1142;

// Modules page and dialogs.
constexpr int IDC_MODULES = 1072;
constexpr int IDC_ADD_MODULE = 1015;
constexpr int IDC_CONFIGURE_MODULE = 1016;
constexpr int IDC_REMOVE_MODULE = 3;
constexpr int IDC_MOVE_UP = 1077;
// In the module dialogs 1078 is IDC_USE_GROUP_VALUE, so moving a module down and taking the
// group's value differ only by the window they come from.
constexpr int IDC_MOVE_DOWN = 1078;
constexpr int IDC_USE_GROUP_MODULES = 1075;
constexpr int IDC_MODULES_TITLE = 1147;
constexpr int IDC_MODULE_TYPE = 1478;
constexpr int IDC_SHOW_ADVANCED = 1083;
constexpr int IDC_MODULE_CHOICES = 1069;
constexpr int IDC_PARAMETERS = 1071;
// The same number as the module list of the page, IDC_MODULES; code that looks up 1072 has to
// start from the right window.
constexpr int IDC_PARAMETER_NAME = 1072;
constexpr int IDC_PARAMETER_VALUE = 1070;
constexpr int IDC_PARAMETER_CHOICE = 1081;
// IDC_REMOVE_MODULE has the value 3 as well. A handler shared by the page and its dialogs could
// not tell setting a value from removing a module by the number alone.
constexpr int IDC_SET = 3;
constexpr int IDC_SET_DEFAULT = 1471;
constexpr int IDC_BROWSE_FILE = 4;
constexpr int IDC_USE_GROUP_VALUE = 1078;

// Windows client settings page.
constexpr int IDC_REDIRECT_DRIVES = 1344;
constexpr int IDC_REDIRECT_PRINTERS = 1345;
constexpr int IDC_REDIRECT_COM_PORTS = 1083;
constexpr int IDC_REDIRECT_SMART_CARDS = 1347;
constexpr int IDC_REDIRECT_SOUND = 1346;
constexpr int IDC_REDIRECT_GROUP = 1348;
constexpr int IDC_ALLOW_CLIENT_CLOSE = 1349;
constexpr int IDC_ALLOW_CLIENT_SIZING = 1350;
constexpr int IDC_MAINTAIN_MONITOR = 1609;
constexpr int IDC_MULTIPLE_WINDOWS = 1610;
constexpr int IDC_CLIENT_CONTROL_GROUP = 1351;
constexpr int IDC_SHOW_BACKGROUND = 1359;
constexpr int IDC_SHOW_DRAGGING = 1360;
constexpr int IDC_SHOW_ANIMATIONS = 1361;
constexpr int IDC_SHOW_THEMES = 1362;
constexpr int IDC_EXPERIENCE_GROUP = 1363;

// ICA and published-application pages.
constexpr int IDC_ENCRYPTION = 1132;
constexpr int IDC_ENCRYPTION_BOX = 1156;
constexpr int IDC_ENCRYPTION_GROUP = 1159;
constexpr int IDC_PUBLISHED_BOX = 1155;
constexpr int IDC_PUBLISHED_YES = 1162;
constexpr int IDC_PUBLISHED_NO = 1163;
constexpr int IDC_PUBLISHED_GROUP = 1157;
constexpr int IDC_APP_NAME = 1198;
constexpr int IDC_APP_NAME_LABEL = 1160;
constexpr int IDC_ICA_BROWSER = 1049;
constexpr int IDC_ICA_BROWSER_LABEL = 1199;
constexpr int IDC_ICA_BROWSER_GROUP = 1158;

// Multi-monitor video page.
constexpr int IDC_MONITORS_2 = 1512;
constexpr int IDC_MONITORS_3 = 1513;
constexpr int IDC_MONITORS_4 = 1514;
// The run breaks here: 1512, 1513 and 1514 stand for two to four monitors, but five is 1517.
// Counting on from IDC_MONITORS_2 would give 1515 for five monitors, which is the box around the
// modes.
constexpr int IDC_MONITORS_5 = 1517;
constexpr int IDC_MONITOR_MODES_BOX = 1515;
constexpr int IDC_MONITOR_LABEL_1 = 1519;
// Has the value of IDC_REFRESH_LABEL on the single-monitor video page.
constexpr int IDC_REFRESH_CAPTION = 1490;
constexpr int IDC_VIDEO_PORT_CAPTION = 1675;
constexpr int IDC_VIDEO_PORT_1 = 1676;

// Monitor layout page.
constexpr int IDC_ARRANGEMENT = 1015;
constexpr int IDC_GROUPING = 1535;
constexpr int IDC_MAIN_AT_MOUSE = 1524;
// The numbers 1526 to 1529 have no name here, and 1530 is IDC_SENTREL_SCREEN_A. Before one of them
// is given to a new control, check whether code counts up from this constant.
constexpr int IDC_MAIN_MONITOR_1 = 1525;
constexpr int IDC_SENTREL_SCREEN_BOX = 1545;
constexpr int IDC_SENTREL_SCREEN_A = 1530;

// Multi-monitor display-client page.
constexpr int IDC_GROUPING_PICTURE = 1541;
constexpr int IDC_EDIT_DISPLAY_CLIENTS = 1543;

// Screen options page and dialog 644.
constexpr int IDD_PER_SCREEN_OPTIONS = 644;
// This and the next three repeat the values of IDC_SHOW_SELECTOR, IDC_SELECTOR_OPTIONS,
// IDC_ENABLE_TILING and IDC_TILING_OPTIONS. Code that works by number fits both windows only as
// long as the two sets stay equal.
constexpr int IDC_PER_SCREEN_SHOW_SELECTOR = 1083;
constexpr int IDC_PER_SCREEN_SELECTOR_OPTIONS = 1018;
constexpr int IDC_PER_SCREEN_TILING = 1584;
constexpr int IDC_PER_SCREEN_TILING_OPTIONS = 1015;

// Workstation display-client page and its dialogs.
constexpr int IDD_ADD_WORKSTATION = 779;
constexpr int IDD_ADD_VIRTUAL_WORKSTATION = 780;
constexpr int IDC_DC_NAME = 1709;
constexpr int IDC_WORKSTATIONS = 1706;
constexpr int IDC_ADD_WORKSTATION = 1704;
constexpr int IDC_ADD_VIRTUAL = 1015;
// Shared with IDC_REMOVE of the display-client selection page, whereas the up and down buttons
// have their own numbers here, 1210 and 1211 instead of 1173 and 1174.
constexpr int IDC_REMOVE_WORKSTATION = 1169;
constexpr int IDC_EDIT_WORKSTATION = 1208;
constexpr int IDC_WORKSTATION_UP = 1210;
constexpr int IDC_WORKSTATION_DOWN = 1211;
constexpr int IDC_WORKSTATIONS_HINT = 1628;
constexpr int IDC_WORKSTATION_ADDRESS = 1702;
constexpr int IDC_WORKSTATION_ADDRESS_LABEL = 1619;
constexpr int IDC_WORKSTATION_NAME = 1229;
constexpr int IDC_WORKSTATION_NAME_LABEL = 1618;
constexpr int IDC_VCENTER = 1699;
constexpr int IDC_VIRTUAL_TREE = 1701;
