#include "LogAndThrow.h"

#include "EventLog.h"
#include "SocketError.h"

#include <atomic>

namespace {

std::atomic<EventLogWriter> g_writer{nullptr};

}  // namespace

void SetBootEventLogWriter(EventLogWriter writer)
{
    g_writer = writer;
}

void LogAndThrow(const std::string& text)
{
    const EventLogWriter writer = g_writer;
    if (writer)
        writer(EVENTLOG_ERROR_TYPE, text);
    else
        WriteSystemEventLog(EVENTLOG_ERROR_TYPE, text);
    throw CSocketError(1, text);
}
