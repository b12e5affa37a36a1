#pragma once
// Ids of the server tree: node kinds and sub-kinds, control and dialog ids, notification codes
// and the command ids of the tree's context menus.

#include <cstdint>

// The caption of the tree commands' questions and refusals.
constexpr const char* kCaption = "Corviskline";

// Node kinds, one bit each.
// The id of every folder node: a server's terminals and users hang below it.
constexpr int64_t kRootFolderId = 0;

constexpr unsigned KIND_SERVER = 1;
constexpr unsigned KIND_TERMINAL_GROUP = 2;
constexpr unsigned KIND_TERMINAL = 4;
constexpr unsigned KIND_NONE = 8;
constexpr unsigned KIND_TERMINAL_SERVER = 16;
constexpr unsigned KIND_DISPLAY_CLIENT = 128;
constexpr unsigned KIND_TERMINAL_DISPLAY_CLIENT = 256;
constexpr unsigned KIND_DISPLAY_SERVERS_FOLDER = 512;
constexpr unsigned KIND_DISPLAY_CLIENTS_FOLDER = 1024;
constexpr unsigned KIND_TERMINALS_FOLDER = 2048;
constexpr unsigned KIND_USER_GROUP = 4096;
constexpr unsigned KIND_USER = 8192;
constexpr unsigned KIND_USERS_FOLDER = 16384;
constexpr unsigned KIND_CAMERA = 65536;
constexpr unsigned KIND_OVERLAY = 131072;
constexpr unsigned KIND_VCENTER = 262144;

// Display Servers folders.
constexpr unsigned SUB_DISPLAY_SERVERS = 0;
constexpr unsigned SUB_TERMINAL_SERVERS_FOLDER = 1;
constexpr unsigned SUB_CAMERAS_FOLDER = 2;
// Display Clients folders and display clients.
constexpr unsigned SUB_DISPLAY_CLIENTS = 0;
constexpr unsigned SUB_TERMINAL_SERVICES = 1;
constexpr unsigned SUB_SHADOW = 2;
constexpr unsigned SUB_CAMERA_CLIENT = 4;
constexpr unsigned SUB_WORKSTATION_CLIENT = 8;
// Terminal servers.
constexpr unsigned SUB_TERMINAL_SERVER = 1;
constexpr unsigned SUB_VIRTUAL_SERVER = 2;
constexpr unsigned SUB_LISTED_SERVER = 4;
constexpr unsigned SUB_LISTED_VIRTUAL_SERVER = 8;
// Terminals.
constexpr unsigned SUB_TERMINAL = 0;
constexpr unsigned SUB_SHADOW_TERMINAL = 4;
// Cameras.
constexpr unsigned SUB_CAMERA = 1;
constexpr unsigned SUB_CAMERA_GROUP = 2;
constexpr unsigned SUB_OVERLAY_CAMERA = 4;
// vCenter nodes.
constexpr unsigned SUB_VCENTER_SERVERS = 0;
constexpr unsigned SUB_VC_FOLDER = 1;
constexpr unsigned SUB_VC_VIRTUAL_HOST = 2;
constexpr unsigned SUB_VC_VIRTUAL_MACHINE = 4;
constexpr unsigned SUB_VC_SERVER = 8;
constexpr unsigned SUB_VC_DATACENTER = 16;
constexpr unsigned SUB_VC_VIRTUAL_APP = 32;
constexpr unsigned SUB_VC_CLUSTER = 64;
constexpr unsigned SUB_VC_RESOURCE_POOL = 128;
constexpr unsigned SUB_VC_PHYSICAL_WORKSTATION = 512;
constexpr unsigned SUB_VC_VIRTUAL_WORKSTATION = 1024;

// Controls and dialogs.
constexpr int IDC_TREE = 1364;
constexpr int IDC_SERVER_COMBO = 1365;
constexpr int IDD_TREE_FIND = 351;
constexpr int IDC_FIND_TEXT = 1321;
constexpr int IDC_FIND_NAMES = 1083;
constexpr int IDC_FIND_ADDRESSES = 1084;
constexpr int IDC_FIND_TERMINAL_IDS = 1085;
constexpr int IDC_FIND_MODELS = 1086;
constexpr int IDC_FIND_EXACT = 1593;

// Notification codes sent to the parent (NM_DBLCLK, TVN_SELCHANGED, TVN_BEGINLABELEDIT).
constexpr int TREE_NM_DBLCLK = -3;
constexpr int TREE_TVN_SELCHANGED = -402;
constexpr int TREE_TVN_BEGINLABELEDIT = -410;

// Flags of a tree search.
constexpr int FIND_NAMES = 1;
constexpr int FIND_ADDRESSES = 2;
constexpr int FIND_TERMINAL_IDS = 4;
constexpr int FIND_MODELS = 8;
constexpr int FIND_EXACT = 16;

// Commands of the context menus.
constexpr int ID_GOTO_LINKED = 126;
constexpr int ID_ADD_VIRTUAL_SERVER = 128;
constexpr int ID_POWER_ON = 344;
constexpr int ID_POWER_OFF = 345;
constexpr int ID_SUSPEND = 346;
constexpr int ID_RESET = 347;
constexpr int ID_TAKE_SNAPSHOT = 348;
constexpr int ID_REVERT_SNAPSHOT = 349;
constexpr int ID_SNAPSHOT_MANAGER = 350;
constexpr int ID_REMOVE_FROM_INVENTORY = 360;
constexpr int ID_ADD = 32772;
constexpr int ID_DELETE = 32773;
constexpr int ID_MODIFY = 32774;
constexpr int ID_ADD_GROUP = 32786;
constexpr int ID_RECONNECT = 32795;
constexpr int ID_EDIT_SERVER_LIST = 32813;
constexpr int ID_RENAME = 32817;
constexpr int ID_EDIT_DISPLAY_CLIENT_LIST = 32821;
constexpr int ID_RESTART = 32838;
constexpr int ID_SEND_TERMINAL_MESSAGE = 125;
constexpr int ID_CREATE_TEST_TERMINALS = 124;
constexpr int ID_NO_ACTION_1 = 32776;
constexpr int ID_REBOOT = 32778;
constexpr int ID_CALIBRATE = 32784;
constexpr int ID_NO_ACTION_2 = 32785;
constexpr int ID_UNLOCK = 32789;
constexpr int ID_NO_ACTION_3 = 32792;
constexpr int ID_DEFAULT_TERMINAL = 32800;
constexpr int ID_REBOOT_TEST = 32801;
constexpr int ID_CONTINUOUS_SYNC = 32805;
constexpr int ID_LOCK = 32809;
constexpr int ID_DISABLE = 32819;
constexpr int ID_ENABLE = 32820;
constexpr int ID_FIND_NEXT = 32824;
constexpr int ID_CLEAR_EVENT_LOG = 32839;
constexpr int ID_REBOOT_TERMINAL_SERVER = 32840;
constexpr int ID_FIND = 57636;
