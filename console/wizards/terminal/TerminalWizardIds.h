/*
 * Numbers the wizard's dialogs and controls; pages pass them to the template builder and to the
 * control lookups. Dialog numbers are also results of OnWizardNext and OnWizardBack, where they
 * name the page to go to. Control numbers are distinct only within one page: 1015 and 1083 each
 * stand for different controls on several pages, so a lookup must be made on the right page.
 */
#pragma once
// Dialog, control and string numbers of the terminal wizard.

// Pages, in the sheet's order.
constexpr int IDD_REPLACEMENT = 206;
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

// Kinds of the configuration object.
constexpr int KIND_TERMINAL_GROUP = 2;
// BrevanesPageFixture.h passes the same two numbers as the wizard's mode: 2 for a group, 4 for a
// terminal.
constexpr int KIND_TERMINAL = 4;

// Name page.
constexpr int IDC_NAME = 1001;
constexpr int IDC_NAME_HINT = 1133;
constexpr int IDC_NAME_BOX = 1134;
constexpr int IDC_GROUP_PATH = 1366;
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
// Same number as IDC_CHANGE_GROUP, IDC_CHOOSE_REPLACED and IDC_SCHEDULE, which belong to other
// pages.
constexpr int IDC_CLEAR_ID = 1015;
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
// The group boxes of this page run from 1193 to 1196 in the order replaceable, shadow, schedule,
// effects, which is not their order on the page. Do not derive one from another by counting.
constexpr int IDC_SHADOW_GROUP = 1194;
constexpr int IDC_REPLACEMENT_BOX = 1422;
constexpr int IDC_EFFECTS_BOX = 1455;

// Terminal mode page.
constexpr int IDC_USE_DISPLAY_CLIENTS = 1667;
constexpr int IDC_DISPLAY_CLIENTS_GROUP = 1276;
// Shares 1083 with IDC_COPY_SETTINGS on the name page and IDC_EFFECTS on the terminal options
// page.
constexpr int IDC_SENTREL = 1083;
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
// The spin numbers are consecutive but the fields they are named after are not: interval is 1100
// and 1111, timeout 1105 and 1112. There is no fixed distance from a field to its spin control.
constexpr int IDC_INTERVAL_SPIN = 1111;
constexpr int IDC_TIMEOUT_SPIN = 1112;
constexpr int IDC_RETRY_SPIN = 1113;
constexpr int IDC_MULTIPLIER_SPIN = 1114;
constexpr int IDC_PRESET_BOX = 1148;
constexpr int IDC_FAST = 1149;
constexpr int IDC_MEDIUM = 1150;
constexpr int IDC_SLOW = 1151;
constexpr int IDC_CUSTOM = 1152;
constexpr int IDC_MONITOR_GROUP = 1101;
constexpr int IDC_PRIMARY_DELAY = 1115;
