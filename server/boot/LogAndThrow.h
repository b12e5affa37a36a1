#pragma once
// Fatal set-up errors of the 2031 listener, the TFTP server and the synchronisation link's connect:
// one error entry in the event log, then CSocketError(1).
#include <string>

// Where the entries go: the server core's event log once it has set its writer, the system log before.
using EventLogWriter = void (*)(int type, const std::string& text);
void SetBootEventLogWriter(EventLogWriter writer);
// One entry through that writer, without throwing.
void WriteBootEventLog(int type, const std::string& text);

[[noreturn]] void LogAndThrow(const std::string& text);
