/*
 * Numbers that tie the display-client pages and the two list dialogs to the code looking up their
 * controls. Control ids need to be unique only within one page or dialog, so some values occur
 * twice.
 */
#pragma once
// Dialog and control ids of the display-client wizard and list.

// Pages of the display-client wizard, in the sheet's order.
constexpr int IDD_TSGROUP_NAME = 322;
constexpr int IDD_TSGROUP_OPTIONS = 641;
constexpr int IDD_TSGROUP_TERMINAL_SERVICES = 639;
constexpr int IDD_TSGROUP_SHADOW = 640;
constexpr int IDD_TSGROUP_TYPE = 337;
constexpr int IDD_TSGROUP_SERVERS = 323;
constexpr int IDD_TSGROUP_EVENLOAD = 324;
constexpr int IDD_TSGROUP_PELLICOR = 338;
constexpr int IDD_TSGROUP_ICA = 325;
constexpr int IDD_TSGROUP_OVERLAY_LAYOUT = 671;
// The cameras page also returns this id from its own NextPage and BackPage, to be shown again for
// another overlay.
constexpr int IDD_TSGROUP_CAMERAS = 672;

constexpr int IDC_TSGROUP_STATUS = 1250;

// Name page.
constexpr int IDC_TSGROUP_NAME = 1229;
constexpr int IDC_TSGROUP_KIND = 1573;
constexpr int IDC_TSGROUP_PERMISSIONS = 1385;

// Options page.
constexpr int IDC_TSGROUP_CLIENT_BOX = 1663;
constexpr int IDC_TSGROUP_CONNECTION_BOX = 1662;
constexpr int IDC_TSGROUP_VM_BOX = 1713;
constexpr int IDC_TSGROUP_ALLOW_TILE = 1576;
constexpr int IDC_TSGROUP_MOVEABLE = 1553;
// Same value as IDC_TSGROUP_EVENLOAD; the two sit on different pages, so neither may move to the
// other's page unchanged.
constexpr int IDC_TSGROUP_USE_OVERLAYS = 1083;
constexpr int IDC_TSGROUP_MAINTAIN = 1268;
constexpr int IDC_TSGROUP_START = 1269;
constexpr int IDC_TSGROUP_DISCONNECT = 1564;
constexpr int IDC_TSGROUP_START_VM = 1711;
constexpr int IDC_TSGROUP_SUSPEND_VM = 1712;

// Terminal-services page.
constexpr int IDC_TSGROUP_SERVER_TYPE_BOX = 1569;
constexpr int IDC_TSGROUP_SERVER_TYPE_TEXT = 1574;
constexpr int IDC_TSGROUP_ICA = 1141;
constexpr int IDC_TSGROUP_CDS = 1261;
constexpr int IDC_TSGROUP_RDP = 1143;

// Type page.
constexpr int IDC_TSGROUP_EVENLOAD = 1083;
constexpr int IDC_TSGROUP_PELLICOR = 1257;
constexpr int IDC_TSGROUP_ENFORCE_PRIMARY = 1266;
constexpr int IDC_TSGROUP_FALLOMIR = 1267;
constexpr int IDC_TSGROUP_AUTO_LOGIN = 1322;

// The display-client list dialog.
constexpr int IDD_TSGROUPS = 326;
// Shares 1011 with IDC_TS_LIST, which belongs to the other list dialog.
constexpr int IDC_TSGROUPS_LIST = 1011;
constexpr int IDC_TSGROUPS_ADD = 1015;
constexpr int IDC_TSGROUPS_EDIT = 1208;
constexpr int IDC_TSGROUPS_DELETE = 1201;

// Terminal-server list dialog.
constexpr int IDD_TS_LIST = 203;
constexpr int IDC_TS_LIST = 1011;
constexpr int IDC_TS_REMOVE = 1186;
