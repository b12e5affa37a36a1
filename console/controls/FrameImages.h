#pragma once
// The main frame's and the right pane's pictures: busy and idle icons, the tray icon and the
// row images of the pane's lists.
constexpr int IDI_TRAY = 128;
constexpr int IDI_BUSY = 176;
constexpr int IDI_IDLE = 177;

void RegisterFrameImages();
