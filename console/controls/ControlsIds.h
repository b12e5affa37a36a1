#pragma once
// Numbers of the console controls: child ids, notification codes and timers.
constexpr int IDC_SCROLLBITMAP_SCROLLBAR = 1;
constexpr int IDC_SCROLLBITMAP_PICTURE = 2;
constexpr int SCROLLBITMAP_SELCHANGE = 1;
constexpr int IDC_POPUPMESSAGE = 65535;
constexpr int POPUPMESSAGE_TIMER = 1;
// Progress dialogs.
constexpr int IDCANCEL_BUTTON = 2;
constexpr int IDC_PROGRESS_BAR = 1116;
constexpr int IDC_PROGRESS_TEXT = 1117;
constexpr int IDI_STEP_DONE = 310;
constexpr int IDI_STEP_RUNNING = 311;
constexpr int IDI_STEP_PENDING = 312;
// Small dialogs and their controls.
constexpr int IDD_GET_STRING = 166;
constexpr int IDD_FILE_LIST = 171;
constexpr int IDD_LOGIN_INFO = 174;
constexpr int IDD_GET_DRIVE_LETTER = 356;
constexpr int IDD_REMOTE_CONTROL_OPTIONS = 358;
constexpr int IDD_CREATE_TEST_TERMINALS = 392;
constexpr int IDD_SEND_TERMINAL_MESSAGE = 403;
constexpr int IDD_EVENT_DETAILS = 435;
constexpr int IDD_VALIDATE_USERS = 440;
constexpr int IDOK_BUTTON = 1;
constexpr int IDC_FILES = 1011;
constexpr int IDC_ADD = 1015;
constexpr int IDC_CONNECT_TO_CONSOLE = 1083;
constexpr int IDC_PASSWORD = 1088;
constexpr int IDC_STRING = 1091;
constexpr int IDC_STRING_PROMPT = 1092;
// The login dialog's line on why the last logon was refused.
constexpr int IDC_LOGIN_REFUSAL = 1093;
constexpr int IDC_FILES_LABEL = 1117;
constexpr int IDC_USER_NAME = 1119;
constexpr int IDC_AUTO_LOGIN = 1322;
constexpr int IDC_DRIVE_LETTER = 1340;
constexpr int IDC_DRIVE_PROMPT = 1341;
constexpr int IDC_VIDEO_MODE = 1353;
constexpr int IDC_COLOR_DEPTH = 1354;
constexpr int IDC_CUSTOM_WIDTH = 1355;
constexpr int IDC_CUSTOM_HEIGHT = 1356;
constexpr int IDC_ACCESS_DRIVES = 1357;
constexpr int IDC_TEST_TERMINAL_COUNT = 1425;
constexpr int IDC_EVENT_DATE = 1436;
constexpr int IDC_MESSAGE_TITLE = 1459;
constexpr int IDC_MESSAGE_TEXT = 1460;
constexpr int IDC_EVENT_TIME = 1485;
constexpr int IDC_EVENT_USER = 1486;
constexpr int IDC_EVENT_TYPE = 1487;
constexpr int IDC_EVENT_SOURCE_TYPE = 1488;
constexpr int IDC_EVENT_DESCRIPTION = 1489;
constexpr int IDC_EVENT_SOURCE = 1490;
constexpr int IDC_CREDENTIALS = 1504;
// The shadow viewer's notices to its window: a new picture, and the end of its thread.
constexpr int MSG_VNC_UPDATE = 1225;
constexpr int MSG_VNC_ENDED = 1226;
