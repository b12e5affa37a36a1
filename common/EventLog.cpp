#include "EventLog.h"

#include <syslog.h>

#include <mutex>

int EventLogPriority(int type)
{
    switch (type)
    {
    case EVENTLOG_ERROR_TYPE: return LOG_ERR;
    case EVENTLOG_WARNING_TYPE: return LOG_WARNING;
    default: return LOG_INFO;
    }
}

void WriteSystemEventLog(int type, const std::string& text)
{
    static std::once_flag opened;
    std::call_once(opened, [] { openlog("Brevane", LOG_PID, LOG_DAEMON); });
    syslog(LOG_DAEMON | EventLogPriority(type), "%s", text.c_str());
}
