#pragma once
// Numbers of the view pages: the host's controls and the page system commands; the bitmaps of the
// host's image lists are the frame images'.
#include "FrameImages.h"

constexpr int IDD_RIGHT_VIEW = 101;
constexpr int IDC_PAGE_TABS = 1228;
constexpr int IDC_MAIN_LIST = 1052;
constexpr int IDC_EVENT_LOG_LIST = 1491;
// What a page's OnSysCommand receives.
constexpr int SC_CTRL_ALT_DEL = 113;
constexpr int SC_CTRL_ESC = 114;
constexpr int SC_SHADOW_OPTIONS = 115;
constexpr int SC_ALT_TAB = 117;
constexpr int SC_ALT_SHIFT_TAB = 118;
constexpr int SC_ALT_ESC = 119;
constexpr int SC_ALT_SPACE = 120;
constexpr int SC_FULL_SCREEN = 121;
