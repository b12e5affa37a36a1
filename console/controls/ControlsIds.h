#pragma once
// Numbers of the console controls: child ids, notification codes and timers.
constexpr int IDC_SCROLLBITMAP_SCROLLBAR = 1;
constexpr int IDC_SCROLLBITMAP_PICTURE = 2;
constexpr int SCROLLBITMAP_SELCHANGE = 1;
constexpr int IDC_POPUPMESSAGE = 65535;
constexpr int POPUPMESSAGE_TIMER = 1;
