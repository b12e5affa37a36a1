#pragma once
// Fatal set-up errors of the 2031 listener, the TFTP server and the synchronisation link's connect:
// one error entry in the event log (WriteEventLogEntry: the server's once it runs), then
// CSocketError(1).
#include <string>

[[noreturn]] void LogAndThrow(const std::string& text);
