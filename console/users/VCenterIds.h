#pragma once
// Dialog, control and string numbers of the vCenter server wizard and the snapshot dialogs.

// vCenter server name page.
constexpr int IDD_VM_SERVER_NAME = 343;
constexpr int IDS_VM_SERVER_NAME_TITLE = 326;
constexpr int IDS_VM_SERVER_NAME_SUBTITLE = 327;
constexpr int IDC_VM_SERVER_NAME = 1229;
constexpr int IDC_VM_SERVER_ADDRESS = 1028;
constexpr int IDC_VM_SERVER_ADDRESS_LABEL = 1681;
constexpr int IDC_VM_SERVER_DISCOVER = 1502;
constexpr int IDC_VM_SERVER_USER = 1191;
constexpr int IDC_VM_SERVER_PASSWORD = 1192;
constexpr int IDC_VM_SERVER_VERIFY = 1193;
constexpr int IDC_VM_SERVER_STATUS = 1250;

// Create snapshot dialog.
constexpr int IDD_VM_CREATE_SNAPSHOT = 741;
constexpr int IDC_SNAPSHOT_NAME = 1684;
constexpr int IDC_SNAPSHOT_DESCRIPTION = 1685;
constexpr int IDC_SNAPSHOT_MEMORY = 1083;
constexpr int IDC_SNAPSHOT_QUIESCE = 1686;

// Snapshot manager.
constexpr int IDD_VM_SNAPSHOT_MANAGER = 742;
constexpr int IDC_SNAPSHOT_TREE = 1691;
constexpr int IDC_SNAPSHOT_SHOWN_NAME = 1687;
constexpr int IDC_SNAPSHOT_SHOWN_DESCRIPTION = 1685;
constexpr int IDC_SNAPSHOT_SHOWN_TIME = 1694;
constexpr int IDC_SNAPSHOT_REVERT = 1015;
constexpr int IDC_SNAPSHOT_DELETE = 1201;
constexpr int IDC_SNAPSHOT_DELETE_ALL = 1693;
constexpr int IDC_SNAPSHOT_EDIT = 1208;
constexpr int IDC_SNAPSHOT_SCHEDULE = 1719;
// The manager's registered-window messages (WM_USER + 1, + 2).
constexpr int WM_SNAPSHOT_JOB_CHANGED = 1025;
constexpr int WM_SNAPSHOT_COMMAND_CHANGED = 1026;

// Scheduled tasks list.
constexpr int IDD_VM_SNAPSHOT_SCHEDULE = 792;
constexpr int IDC_SCHEDULE_LIST = 1439;
constexpr int IDC_SCHEDULE_DELETE = 1201;
constexpr int IDC_SCHEDULE_ADD = 1168;
constexpr int IDC_SCHEDULE_EDIT = 1208;
