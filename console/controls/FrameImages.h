#pragma once
// The main frame's and the right pane's pictures: busy and idle icons, the tray icon and the
// row images of the pane's lists.
constexpr int IDI_TRAY = 128;
constexpr int IDI_BUSY = 176;
constexpr int IDI_IDLE = 177;
// Bitmaps of the right pane's image lists.
constexpr int IDB_ROW_PLAIN = 160;
constexpr int IDB_ROW_GROUP = 159;
constexpr int IDB_ROW_THIRD = 162;
constexpr int IDB_ROW_FOURTH = 161;

void RegisterFrameImages();
