/*
 * Routes event-log entries to a replaceable writer, or to syslog while none is set. The writer
 * sits in a mutex-guarded slot as a shared pointer, so a caller's copy stays valid after a
 * replacement.
 */
#include "EventLog.h"

#include <syslog.h>

#include <memory>
#include <mutex>

namespace {

struct WriterSlot
{
    std::mutex mutex;
    std::shared_ptr<const EventLogWriter> writer;
};

WriterSlot& Slot()
{
    static WriterSlot slot;
    return slot;
}

void WriteSyslog(int priority, const std::string& text)
{
    static std::once_flag opened;
    // openlog keeps the pointer to the ident rather than a copy, so the ident must live as long as
    // the process, as a literal does.
    std::call_once(opened, [] { openlog("Brevane", LOG_PID, LOG_DAEMON); });
    syslog(LOG_DAEMON | priority, "%s", text.c_str());
}

}  // namespace

int EventLogPriority(int type)
{
    switch (type)
    {
    case EVENTLOG_ERROR_TYPE: return LOG_ERR;
    case EVENTLOG_WARNING_TYPE: return LOG_WARNING;
    default: return LOG_INFO;
    }
}

// Goes straight to syslog, so a writer can call it; WriteEventLogEntry would lead back into that
// same writer.
void WriteSystemEventLog(int type, const std::string& text) { WriteSyslog(EventLogPriority(type), text); }

void WriteSystemDebugLog(const std::string& text) { WriteSyslog(LOG_DEBUG, text); }

void SetEventLogWriter(EventLogWriter writer)
{
    auto shared = writer ? std::make_shared<const EventLogWriter>(std::move(writer)) : nullptr;
    WriterSlot& slot = Slot();
    const std::lock_guard lock(slot.mutex);
    slot.writer = std::move(shared);
}

void WriteEventLogEntry(int type, const std::string& text)
{
    std::shared_ptr<const EventLogWriter> writer;
    {
        WriterSlot& slot = Slot();
        const std::lock_guard lock(slot.mutex);
        writer = slot.writer;
    }
    // Called outside the lock: a writer may take its own locks or set another writer.
    if (writer) (*writer)(type, text);
    else WriteSystemEventLog(type, text);
}
