#pragma once
// Numbers of the server administration dialogs.
// Schedule editor.
constexpr int IDD_TIME_SCHEDULE = 395;
constexpr int IDD_TIME_SCHEDULE_SYSTEM = 438;
constexpr int IDC_EVENT_TYPE = 1445;
constexpr int IDC_EVENT_TYPE_GROUP = 1447;
constexpr int IDC_REPEAT_GROUP = 1448;
constexpr int IDC_ONCE_ONLY = 1452;
constexpr int IDC_TIME_INTERVAL = 1453;
constexpr int IDC_WEEKLY = 1449;
constexpr int IDC_MONTHLY = 1450;
constexpr int IDC_YEARLY = 1451;
constexpr int IDC_WEEKLY_GROUP = 1438;
constexpr int IDC_MONDAY = 1083; // to 1089, Sunday
constexpr int IDC_EVERY_DAY = 1015;
constexpr int IDC_DATE_GROUP = 1437;
constexpr int IDC_DATE = 1436;
constexpr int IDC_DAY_OF_MONTH = 1554;
constexpr int IDC_DAY_OF_MONTH_SPIN = 1454;
constexpr int IDC_INTERVAL_GROUP = 1555;
constexpr int IDC_INTERVAL_HOURS = 1557;
constexpr int IDC_INTERVAL_MINUTES = 1559;
constexpr int IDC_TIME_LABEL = 1560;
constexpr int IDC_TIME = 1427;
constexpr int IDC_TEMPLATE_GROUP = 1503;
constexpr int IDC_TEMPLATE = 1446;
constexpr int IDC_OUTPUT_GROUP = 1561;
constexpr int IDC_OUTPUT_FILE = 1510;
constexpr int IDC_BROWSE = 1177;
constexpr int IDC_AUTO_FILENAME = 1563;
// Reports.
constexpr int IDD_SELECT_REPORTS = 439;
constexpr int IDC_SYSTEM_REPORT = 1501;
constexpr int IDC_TERMINAL_REPORT = 1502;
constexpr int IDC_USER_REPORT = 1503;
constexpr int IDC_TERMINAL_SERVER_REPORT = 1504;
constexpr int IDD_REPORTS = 441;
constexpr int IDC_REPORT_TEMPLATES = 1507;
constexpr int IDC_SQL_FILES = 1508;
constexpr int IDC_OTHER_FILES = 1568;
constexpr int IDC_REPORT_LIST = 1011;
constexpr int IDC_INSTALL = 1168;
constexpr int IDC_DELETE = 1201;
