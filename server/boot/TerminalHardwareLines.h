#pragma once
// The lines a terminal's configuration takes from its model's capability rows and its monitor
// layout: video mode, monitors and screens, serial ports, hardware types.
#include <cstdint>
#include <string>

class CDataTable;
class CStringArrayEx;

// MODELINE, VIDEO_RAM_REQD, COLOR_DEPTH for the configured mode, else the model's closest one.
void AddVideoModeLines(const CDataTable& properties, const CDataTable& capabilities, CStringArrayEx& lines);
// MAIN_MONITOR, SCR_<s>_MAIN_MONITOR and the MON_<p>_ lines of a terminal with several monitors.
// False, with a log line naming the terminal, when a main monitor is not a position of the port mapping.
bool AddMonitorLines(const CDataTable& properties, const CDataTable& capabilities, int64_t monitors,
                     int64_t screens, const std::string& terminalName, CStringArrayEx& lines);
// SERIAL<n> of the SERIAL rows, then of the TOUCH_PORT rows numbered on after them.
void AddSerialLines(const CDataTable& capabilities, CStringArrayEx& lines);
// VIDEO_TYPE, TOUCH_TYPE, VIDEO_DRIVER of the model's first such rows.
void AddHardwareTypeLines(const CDataTable& capabilities, CStringArrayEx& lines);
