#pragma once
// Debug lines: "<debug name>: <mm/dd/yy> <HH:MM:SS> <text>\n", written while the log's enabled
// mask holds LOG_DEBUG_OUTPUT ("LogOutput" 0x01), to standard error until a writer is set (the
// service sends them to syslog at the debug level). Any thread.
#include <cstddef>
#include <functional>
#include <string>

// The longest debug line, its newline included; a longer text is cut to fit.
constexpr size_t kDebugLineBytes = 10240;

// The process-wide name at the start of every line; "No Name Set" until it is called.
void SetDebugName(const std::string& name);
std::string GetDebugName();

void DebugOutput(const std::string& text);
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The whole text, as many lines as it takes.
void DebugOutputLongString(const std::string& text);
// A line as given, without name or time (the event log's copy).
void DebugOutputLine(const std::string& line);

// Where the lines go from now on; an empty writer sends them to standard error again.
void SetDebugOutputWriter(std::function<void(const std::string& line)> writer);
