#pragma once
// The system's event log: syslog(3) under the ident "Brevane" (journald collects it).
#include <string>

enum EventLogType
{
    EVENTLOG_ERROR_TYPE = 1,
    EVENTLOG_WARNING_TYPE = 2,
    EVENTLOG_INFORMATION_TYPE = 4,
};

// The syslog priority of an event type; unknown types count as information.
int EventLogPriority(int type);
// Writes one entry; the text is never used as a format.
void WriteSystemEventLog(int type, const std::string& text);
