#include "MonitorSession.h"

#include "OldTerminalMonitorSession.h"
#include "BoundStatement.h"
#include "DBThread.h"
#include "LogFile.h"
#include "RawExchange.h"
#include "RuntimeTableWriters.h"
#include "ServerStop.h"
#include "SocketError.h"
#include "SocketIo.h"
#include "StringArrayEx.h"
#include "TerminalLookups.h"
#include "TerminalMonitorThread.h"

#include <strings.h>

namespace {

constexpr uint32_t kVersionLimit = 64;
constexpr int kVersionTimeoutMs = 2000;

bool IsOlderMonitor(const std::string& version)
{
    return version.size() >= 6 &&
           (strncasecmp(version.c_str(), "v02.03", 6) == 0 || strncasecmp(version.c_str(), "v02.04", 6) == 0);
}

bool IsStopping(const ConnectionPeer& peer)
{
    return ServerStopFlag().load() || (peer.stopping && peer.stopping());
}

}  // namespace

uint32_t RunTerminalMonitorThread(const MonitorServices& services, const ConnectionPeer& peer)
{
    const ThreadDataArray::Identity identity = services.slots->GetIdentity(peer.slot);
    CTerminalMonitorThread monitor(services, peer.slot, peer.socket);
    monitor.mac = identity.mac;
    monitor.terminalId = identity.terminalId;
    monitor.terminalName = identity.terminalName;
    monitor.terminalAddress = peer.peerAddress;
    monitor.peerAddress = peer.peerAddress;
    monitor.localAddress = peer.localAddress;
    monitor.stopping = peer.stopping;
    return monitor.ThreadFunction();
}

int MonitorSession(const MonitorServices& services, const ConnectionPeer& peer)
{
    CDBThread& db = *services.db;
    const ThreadDataArray::Identity identity = services.slots->GetIdentity(peer.slot);
    SetReceiveTimeoutMs(peer.socket, kVersionTimeoutMs);
    int result = 0;
    try
    {
        if (identity.terminalId != -1)
        {
            SetMonitorConnection(db, {identity.mac, peer.localAddress, identity.terminalId, peer.peerAddress, "UP"}, "");
            SetTerminalArp(db, identity.terminalId, peer.peerAddress);
        }
        SendRawCode(peer.socket, 4);
        const std::string version = ReceiveRawStringTrimmed(peer.socket, kVersionLimit);
        if (IsOlderMonitor(version))
            result = OldTerminalMonitorSession(services, peer, strncasecmp(version.c_str(), "v02.03", 6) != 0) != 0 ? -1 : 0;
        else
        {
            SendRawCode(peer.socket, 10);
            result = RunTerminalMonitorThread(services, peer) != 0 ? -1 : 0;
        }
    }
    catch (const CSocketError& error)
    {
        result = error.GetError() != 0 ? -1 : 0;
    }
    catch (const std::exception& error)
    {
        GetLogFile().Log(LOG_THREADS, "monitor session failed: %s. Peer %s\n", error.what(), peer.peerAddress.c_str());
        result = -2;
    }
    if (IsStopping(peer)) return result;
    try
    {
        const int64_t terminalId =
            identity.terminalId != -1 ? identity.terminalId : FindTerminalIdByMac(db, identity.mac);
        EndMonitorConnection(services, identity.mac, peer.localAddress, terminalId);
    }
    catch (const std::exception& error)
    {
        GetLogFile().Log(LOG_THREADS, "monitor teardown failed: %s. Peer %s\n", error.what(), peer.peerAddress.c_str());
    }
    return result;
}

void EndMonitorConnection(const MonitorServices& services, const std::string& mac, const std::string& localAddress,
                          int64_t terminalId)
{
    CDBThread& db = *services.db;
    if (terminalId == -1)
    {
        RunBound(db, "Delete from MonitorConnections where Mac = ?", {mac});
        return;
    }
    // The ending session's slot is still busy and counts.
    const int connections = services.slots->CountByTerminalId(terminalId);
    DeleteMonitorConnection(db, terminalId, localAddress);
    if (connections > 1) return;
    const std::string id = std::to_string(terminalId);
    CStringArrayEx statements;
    statements.push_back("Delete from EvenloadAdjustments where TermId = " + id);
    statements.push_back("Delete from UserProperties where TerminalId = " + id);
    statements.push_back("Delete from TerminalProperties where TerminalId = " + id);
    statements.push_back("Delete from UserLogin where TerminalId = " + id);
    statements.push_back("Delete from OverlayStatus where TerminalId = " + id);
    statements.push_back("Delete from CameraStatus where TerminalId = " + id);
    statements.push_back("Delete from TerminalCommands where TermId = " + id + " and WaitForAnswer = 1");
    db.ExecuteQueriesAsSystem(statements, nullptr, 0);
}
