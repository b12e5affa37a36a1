#pragma once
// Dialog, control and string numbers of the user wizard. The borrowed terminal-wizard
// pages name the log-in (376) and display-client selection (379) pages by the terminal wizard's ids.
#include "TerminalWizardIds.h"

// Pages, in the sheet's order.
constexpr int IDD_USER_REPLACEMENT = 419;
constexpr int IDD_USER_NAME = 375;
constexpr int IDD_USER_DEVICE_INFO = 381;
constexpr int IDD_USER_SPECIFIC_TSG = IDD_USER_SERVER_GROUPS;
constexpr int IDD_USER_OPTIONS = 380;
constexpr int IDD_PASSWORD_OPTIONS = 387;

// The caption of the borrowed terminal-wizard pages.
constexpr int IDS_USER_WIZARD_CAPTION = 271;

// Name page.
constexpr int IDC_USER_NAME = 1001;
constexpr int IDC_USER_PASSWORD = 1056;
constexpr int IDC_USER_VERIFY_PASSWORD = 1059;
constexpr int IDC_USER_PASSWORD_LABEL = 1209;
constexpr int IDC_USER_VERIFY_LABEL = 1210;
constexpr int IDC_PASSWORD_OPTIONS = 1411;
constexpr int IDC_PASSWORD_GROUP = 1198;
constexpr int IDC_USER_GROUP_BOX = 1135;
constexpr int IDC_USER_GROUP_PATH = 1366;
constexpr int IDC_USER_CHANGE_GROUP = 1015;
constexpr int IDC_USER_COPY_BOX = 1136;
constexpr int IDC_USER_COPY_SETTINGS = 1083;
constexpr int IDC_USER_COPY_FROM = 1368;
constexpr int IDC_USER_PERMISSIONS = 1385;
constexpr int IDC_USER_PERMISSIONS_GROUP = 1197;
constexpr int IDC_USER_INFORMATION_BOX = 1208;
constexpr int IDC_USER_MESSAGE = 1375;

// Password options dialog.
constexpr int IDC_MINIMUM_LENGTH = 1415;
constexpr int IDC_MUST_HAVE_NUMBER = 1416;
constexpr int IDC_MUST_HAVE_CAPITAL = 1417;
constexpr int IDC_MUST_HAVE_SYMBOL = 1418;
constexpr int IDC_ALLOW_CHANGE = 1084;
constexpr int IDC_REQUIRE_CHANGE = 1083;
constexpr int IDC_CHANGE_PERIODICALLY = 1413;
constexpr int IDC_CHANGE_INTERVAL = 1414;
