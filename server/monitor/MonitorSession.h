#pragma once
// The monitor connection of a running terminal: runtime rows at the start, the protocol version,
// the session, and the teardown of what it leaves behind.
#include "ConnectionSessions.h"
#include "MonitorServices.h"

#include <cstdint>
#include <string>

// 0 ended normally or the server stopped, -1 a socket error or time-out, -2 a failure inside.
int MonitorSession(const MonitorServices& services, const ConnectionPeer& peer);
// The session's exit status (see CTerminalMonitorThread::ThreadFunction).
uint32_t RunTerminalMonitorThread(const MonitorServices& services, const ConnectionPeer& peer);
// Removes this address's row; with the terminal's last connection also its other runtime rows.
void EndMonitorConnection(const MonitorServices& services, const std::string& mac, const std::string& localAddress,
                          int64_t terminalId);
