#pragma once
// The monitor session of terminals with the older firmware, which speak only the raw exchange:
// statistics and connection rows, queued command lines (one a pass, on the master), polls for
// module settings and terminal-server lists, paced by firmware and console count.
#include "ConnectionSessions.h"
#include "MonitorServices.h"

#include <cstdint>
#include <string>

// Runs until the server stops (0) or the terminal misses a poll (ETIMEDOUT); raw read and write
// errors throw CSocketError.
int OldTerminalMonitorSession(const MonitorServices& services, const ConnectionPeer& peer, bool newerFirmware);

// Renews the terminal id (-1 unknown) and makes sure the statistics row exists; a full refresh
// asks the terminal for address, firmware (setting newerFirmware), model and boot ROM and stores
// what changed. False when the row had to be made.
bool RefreshOldTerminalStats(CDBThread& db, int socket, const std::string& mac, bool quick, int64_t& terminalId,
                             bool& newerFirmware);
void UpdateOldMonitorConnection(CDBThread& db, int64_t terminalId, const std::string& terminalAddress,
                                const std::string& mac, const std::string& serverAddress);
// Reads the text that follows raw 3 and stores each line of a known terminal.
void ReceiveOldModuleSettings(CDBThread& db, int socket, int64_t terminalId);
