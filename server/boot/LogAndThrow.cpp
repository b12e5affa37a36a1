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

void WriteBootEventLog(int type, const std::string& text)
{
    const EventLogWriter writer = g_writer;
    if (writer)
        writer(type, text);
    else
        WriteSystemEventLog(type, text);
}

void LogAndThrow(const std::string& text)
{
    WriteBootEventLog(EVENTLOG_ERROR_TYPE, text);
    throw CSocketError(1, text);
}
