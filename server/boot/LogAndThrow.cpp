/*
 * Records the error text in the event log before throwing it.
 */
#include "LogAndThrow.h"

#include "EventLog.h"
#include "SocketError.h"

void LogAndThrow(const std::string& text)
{
    WriteEventLogEntry(EVENTLOG_ERROR_TYPE, text);
    throw CSocketError(1, text);
}
