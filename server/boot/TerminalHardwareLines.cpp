/*
 * Matches a model's capability rows with the terminal's properties and appends the hardware lines
 * that result. All capability rows share the columns V1 to V4, whose meaning depends on the kind
 * of row: for a video mode they hold the mode text, the modeline, the video RAM and the colour
 * depth. Monitors are numbered logically in the properties but by port in the keys that are sent,
 * and the port mapping translates between the two. Names and modes are compared without regard to
 * case.
 */
#include "TerminalHardwareLines.h"

#include "Atoi.h"
#include "ConfigurationLine.h"
#include "DataTable.h"
#include "LogFile.h"
#include "PropertyValues.h"
#include "StoredProcedures.h"
#include "UIntArrayEx.h"

#include <algorithm>
#include <strings.h>
#include <vector>

namespace {

// The first row whose V1 equals the text (any case), over all of the model's rows; -1 for none.
int64_t FindModeRow(const CDataTable& capabilities, const std::string& mode)
{
    for (int64_t row = 0; row < capabilities.GetRowCount(); ++row)
        if (strcasecmp(capabilities.GetString(row, "V1").c_str(), mode.c_str()) == 0) return row;
    return -1;
}

bool IsAttribute(const CDataTable& capabilities, int64_t row, const char* attribute)
{
    return strcasecmp(capabilities.GetString(row, "Attribute").c_str(), attribute) == 0;
}

// Appends one numbered SERIAL line for each matching row and hands back how many rows matched, so
// that the next call can number on from there.
void AddPortRows(const CDataTable& capabilities, const char* attribute, int64_t firstNumber, CStringArrayEx& lines,
                 int64_t& count)
{
    count = 0;
    for (int64_t row = 0; row < capabilities.GetRowCount(); ++row)
    {
        if (!IsAttribute(capabilities, row, attribute)) continue;
        const std::string first = capabilities.GetString(row, "V2");
        if (!first.empty())
            lines.Add(DoubleQuotedLine("SERIAL" + std::to_string(firstNumber + count),
                                       first + "," + capabilities.GetString(row, "V3") + "," +
                                           capabilities.GetString(row, "V4")));
        // Counts rows with an empty V2 as well, so a number stays tied to the row's position. Of
        // three rows with the second empty, SERIAL0 and SERIAL2 are sent and the count is 3.
        ++count;
    }
}

// Position n (from 1) holds the port of logical monitor n.
CUIntArrayEx PortMapping(const CDataTable& properties)
{
    // Without the property, monitor n is on port n for five monitors. A property that exists is
    // used as it stands, even when it is empty.
    CUIntArrayEx mapping;
    mapping.SetFromString(FindPropertyRow(properties, "VideoPortMapping") < 0
                              ? std::string("1;2;3;4;5")
                              : PropertyValue(properties, "VideoPortMapping"));
    return mapping;
}

// Positions count from 1 and the array from 0. With "2;1;3", position 1 gives port 2, while 0 and
// 4 are refused and leave port unchanged.
bool MappedPort(const CUIntArrayEx& mapping, int64_t position, int32_t& port)
{
    if (position < 1 || position > mapping.GetSize()) return false;
    port = static_cast<int32_t>(mapping.GetAt(position - 1));
    return true;
}

// Returns false in every case, so a caller can log and fail in one statement.
bool LogUnmapped(const std::string& terminalName, const std::string& attribute, const std::string& value)
{
    GetLogFile().LogAlways("Terminal %s: %s '%s' is not a position of its video port mapping\n",
                           terminalName.c_str(), attribute.c_str(), value.c_str());
    return false;
}

// Keys are built from the port and attribute names from the logical position. With the mapping
// "2;1", the MON_2_ lines take their values from the Monitor1_ properties.
void AddMonitorPortLines(const CDataTable& properties, const CDataTable& capabilities, int32_t port,
                         int64_t position, CStringArrayEx& lines)
{
    const std::string key = "MON_" + std::to_string(port) + "_";
    const std::string attribute = "Monitor" + std::to_string(position) + "_";
    lines.Add(DoubleQuotedLine(key + "X", PropertyValue(properties, attribute + "XPosition")));
    lines.Add(DoubleQuotedLine(key + "Y", PropertyValue(properties, attribute + "YPosition")));
    const std::string mode = PropertyValue(properties, attribute + "Video");
    const int64_t row = FindModeRow(capabilities, mode);
    // An unknown mode leaves the monitor with its X and Y lines only; unlike AddVideoModeLines, no
    // closest mode is looked for.
    if (row < 0) return;
    lines.Add(DoubleQuotedLine(key + "MODELINE", capabilities.GetString(row, "V2")));
    const size_t x = mode.find('x');
    if (x == std::string::npos) return;
    // For "1024x768 60Hz" the x is at 4 and the blank at 8, so the width is "1024" and the height
    // the 3 characters from 5, "768". Without a blank after the x, HEIGHT is sent empty.
    const size_t blank = mode.find(' ');
    lines.Add(DoubleQuotedLine(key + "WIDTH", mode.substr(0, x)));
    lines.Add(DoubleQuotedLine(key + "HEIGHT",
                               blank == std::string::npos || blank < x ? "" : mode.substr(x + 1, blank - x - 1)));
}

}  // namespace

void AddVideoModeLines(const CDataTable& properties, const CDataTable& capabilities, CStringArrayEx& lines)
{
    const std::string mode = PropertyValue(properties, "VideoMode");
    int64_t row = FindModeRow(capabilities, mode);
    // The closest mode comes back as text, so it is searched for in its turn. If that fails too,
    // none of the three lines is sent.
    if (row < 0) row = FindModeRow(capabilities, CStoredProcedures().ChooseClosestVideoMode(mode, capabilities));
    if (row < 0) return;
    const std::string custom = PropertyValue(properties, "CustomModeline");
    // A custom modeline replaces only the modeline: the RAM and colour depth still come from the
    // matched row, so a row is needed even then.
    lines.Add(DoubleQuotedLine("MODELINE", custom.empty() ? capabilities.GetString(row, "V2") : custom));
    lines.Add(DoubleQuotedLine("VIDEO_RAM_REQD", capabilities.GetString(row, "V3")));
    lines.Add(DoubleQuotedLine("COLOR_DEPTH", capabilities.GetString(row, "V4")));
}

bool AddMonitorLines(const CDataTable& properties, const CDataTable& capabilities, int64_t monitors,
                     int64_t screens, const std::string& terminalName, CStringArrayEx& lines)
{
    const CUIntArrayEx mapping = PortMapping(properties);
    const std::string mainMonitor = PropertyValue(properties, "MainMonitor");
    const int64_t main = Atoi64(mainMonitor);
    int32_t port = 0;
    // A value that reads as less than 1 names no monitor and is passed on as it stands, without
    // the mapping.
    if (main < 1)
        lines.Add(DoubleQuotedLine("MAIN_MONITOR", mainMonitor));
    else if (MappedPort(mapping, main, port))
        lines.Add(DoubleQuotedLine("MAIN_MONITOR", std::to_string(port)));
    else
        return LogUnmapped(terminalName, "MainMonitor", mainMonitor);
    for (int64_t screen = 1; screen <= screens; ++screen)
    {
        const std::string attribute = "Screen" + std::to_string(screen) + "_MainMonitor";
        const std::string value = PropertyValue(properties, attribute);
        // Stricter than the main monitor above: a screen whose value is missing or below 1 also
        // ends the build. This stops the loop at the first such screen, however large the screen
        // count is.
        if (!MappedPort(mapping, Atoi64(value), port)) return LogUnmapped(terminalName, attribute, value);
        lines.Add(DoubleQuotedLine("SCR_" + std::to_string(screen) + "_MAIN_MONITOR", std::to_string(port)));
    }
    // Only ports the mapping holds get lines: walking them, not 1 to the monitor count, keeps a
    // hostile count cheap and gives the same lines.
    std::vector<int64_t> ports;
    // With two monitors and the mapping "3;1;2", port 3 is dropped and ports 1 and 2 remain; they
    // take their values from Monitor2_ and Monitor3_.
    for (const uint32_t mapped : mapping)
        if (mapped >= 1 && mapped <= monitors) ports.push_back(mapped);
    // Sorting gives lines in port order and puts duplicates side by side, which unique needs to
    // remove them.
    std::sort(ports.begin(), ports.end());
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    for (const int64_t wanted : ports)
        AddMonitorPortLines(properties, capabilities, static_cast<int32_t>(wanted),
                            mapping.Find(static_cast<uint32_t>(wanted)) + 1, lines);
    return true;
}

void AddSerialLines(const CDataTable& capabilities, CStringArrayEx& lines)
{
    int64_t serialRows = 0;
    AddPortRows(capabilities, "SERIAL", 0, lines, serialRows);
    int64_t touchRows = 0;
    // Touch ports share the SERIAL numbering: after two SERIAL rows the first touch port is
    // SERIAL2.
    AddPortRows(capabilities, "TOUCH_PORT", serialRows, lines, touchRows);
}

void AddHardwareTypeLines(const CDataTable& capabilities, CStringArrayEx& lines)
{
    // The outer list fixes the order of the lines, whatever the row order. The break keeps the
    // first row of each type, and a type without a row gets no line.
    for (const char* attribute : {"VIDEO_TYPE", "TOUCH_TYPE", "VIDEO_DRIVER"})
        for (int64_t row = 0; row < capabilities.GetRowCount(); ++row)
            if (IsAttribute(capabilities, row, attribute))
            {
                lines.Add(DoubleQuotedLine(attribute, capabilities.GetString(row, "V1")));
                break;
            }
}
