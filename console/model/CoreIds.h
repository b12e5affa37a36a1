/*
 * Fixes the integer values by which the console's messages, dialogs, controls and images are
 * known. Message numbers tell a receiver how to treat a posted message, so each needs a value of
 * its own among them.
 */
#pragma once
// Numbers of the console core: its window messages.
constexpr int MSG_ADD_SAVED_SERVERS = 1126;
constexpr int MSG_SERVER_DISCONNECTED = 1130;
constexpr int MSG_SERVER_CONNECTED = 1131;
// Posted to the tree view and the right pane with the server's name and a private copy of the
// change rows.
constexpr int MSG_TABLE_CHANGED = 1132;
constexpr int MSG_TRAY_NOTIFY = 1133;
// Posted to the tree view with the server's name only; it carries no rows.
constexpr int MSG_REFRESH_TREE = 1134;
constexpr int MSG_SET_WIZARD_BUTTONS = 1136;
constexpr int MSG_RDP_EVENT = 1224;
// Internal: what the client library's reader thread hands the GUI thread (wParam: the kind).
constexpr int MSG_SINK_EVENT = 1901;
// The connecting window.
constexpr int IDD_SERVER_CONNECTING = 173;
constexpr int IDC_CONNECTING_SERVER = 1118;
// Object permissions.
constexpr int IDD_OBJECT_PERMISSIONS = 382;
constexpr int IDC_AVAILABLE_LABEL = 1388;
constexpr int IDC_AVAILABLE_GROUPS = 1389;
constexpr int IDC_MEMBER_OF_GROUPS = 1390;
constexpr int IDC_MEMBER_OF_LABEL = 1391;
constexpr int IDC_ADD_GROUP = 1168;
constexpr int IDC_REMOVE_GROUP = 1169;
constexpr int IDI_REMOVE_GROUP = 317;
constexpr int IDI_ADD_GROUP = 318;
// Event schedule.
constexpr int IDD_EVENT_SCHEDULE = 396;
constexpr int IDC_CATEGORY_LABEL = 1495;
constexpr int IDC_CATEGORY = 1494;
constexpr int IDC_EVENT_LIST = 1439;
// Shares 1168 with IDC_ADD_GROUP. Control numbers repeat between dialogs, so a handler must know
// which dialog it serves.
constexpr int IDC_ADD_EVENT = 1168;
constexpr int IDC_EDIT_EVENT = 1208;
constexpr int IDC_DELETE_EVENT = 1201;
// Modules.
constexpr int IDD_MODULES = 163;
constexpr int IDC_MODULE_TYPE = 1500;
constexpr int IDC_MODULE_LIST = 1072;
constexpr int IDC_INSTALL_MODULE = 160;
constexpr int IDC_REMOVE_MODULE = 3;
constexpr int IDC_MODULES_CANCEL = 1015;
// Access groups.
constexpr int IDD_ACCESS_GROUPS = 373;
constexpr int IDD_ACCESS_GROUP = 374;
constexpr int IDD_ACCESS_GROUP_MEMBERS = 408;
constexpr int IDD_SELECT_DISPLAY_CLIENT = 409;
constexpr int IDC_ACCESS_GROUP_LIST = 1011;
// The same value as IDC_EDIT_EVENT in the event schedule, so the two may not meet in one dialog.
constexpr int IDC_EDIT_ACCESS_GROUP = 1208;
constexpr int IDC_ACCESS_GROUP_NAME = 1370;
constexpr int IDC_SHOW_TERMINALS = 1473;
constexpr int IDC_SHOW_DISPLAY_CLIENTS = 1474;
constexpr int IDC_SHOW_USERS = 1475;
constexpr int IDC_DISPLAY_CLIENT_LIST = 1479;
constexpr int IDB_MEMBER_TERMINAL = 366;
constexpr int IDB_MEMBER_TERMINAL_GROUP = 139;
constexpr int IDB_MEMBER_USER = 370;
constexpr int IDB_MEMBER_USER_GROUP = 369;
constexpr int IDB_MEMBER_DISPLAY_CLIENT = 327;
