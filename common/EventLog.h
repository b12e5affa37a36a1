#pragma once
// The system's event log: syslog(3) under the ident "Brevane" (journald collects it), and the hook
// through which the server's parts reach the server's own event log once it runs.
#include <functional>
#include <string>

enum EventLogType
{
    EVENTLOG_ERROR_TYPE = 1,
    EVENTLOG_WARNING_TYPE = 2,
    EVENTLOG_INFORMATION_TYPE = 4,
};

// (event-log type, text).
using EventLogWriter = std::function<void(int type, const std::string& text)>;

// The syslog priority of an event type; unknown types count as information.
int EventLogPriority(int type);
// Writes one entry to syslog; the text is never used as a format.
void WriteSystemEventLog(int type, const std::string& text);

// One debug line to syslog, at the debug level.
void WriteSystemDebugLog(const std::string& text);

// Where WriteEventLogEntry sends its entries from now on; an empty writer sends them to syslog
// again. Any thread; a writer being called when it is replaced finishes its entry.
void SetEventLogWriter(EventLogWriter writer);
// One entry through the writer set, or to syslog while none is set.
void WriteEventLogEntry(int type, const std::string& text);
