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
