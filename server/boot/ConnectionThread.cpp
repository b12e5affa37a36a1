#include "ConnectionThread.h"

#include "LogFile.h"
#include "RawExchange.h"
#include "SocketError.h"
#include "TerminalLookups.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

namespace {

using AddressGetter = int (*)(int, sockaddr*, socklen_t*);

std::string AddressText(int socket, AddressGetter getter)
{
    sockaddr_in address{};
    socklen_t size = sizeof address;
    char text[INET_ADDRSTRLEN] = {};
    if (getter(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0 || address.sin_family != AF_INET ||
        !inet_ntop(AF_INET, &address.sin_addr, text, sizeof text))
        return {};
    return text;
}

const char* MonitorEndText(int result)
{
    switch (result)
    {
    case 0: return "Monitor Connection Lost";
    case -1: return "Monitor Connection Lost. Connection timed out";
    case -2: return "Monitor Connection Lost. Connection dropped by Brevane";
    default: return nullptr;
    }
}

class CConnection
{
public:
    CConnection(const ConnectionEnvironment& environment, const SlotPtr& slot, int socket)
        : m_env(environment),
          m_peer{slot, socket, AddressText(socket, getpeername), AddressText(socket, getsockname), environment.stopping}
    {
    }

    void Run()
    {
        const int32_t code = ReceiveRawCode(m_peer.socket);
        if (code == kOpeningSyncLink)
        {
            RunSyncLink();
            return;
        }
        SendRawCode(m_peer.socket, kAskForMac);
        const std::string mac = ReceiveRawString(m_peer.socket, kOpeningTextLimit).substr(0, ThreadDataStr::kMaxMac);
        m_env.slots.SetIdentity(m_peer.slot, mac, -1, mac);
        if (code == kOpeningMonitor)
            RunMonitor(mac);
        else
            RunBoot(mac);
    }

private:
    CLogFile& Log() { return GetLogFile(); }
    const char* Peer() const { return m_peer.peerAddress.c_str(); }

    void RunSyncLink()
    {
        if (!m_env.sessions.syncLink)
        {
            Log().Log(LOG_THREADS, "partner-server link refused: synchronisation not available. Peer %s\n", Peer());
            return;
        }
        m_env.slots.EndOpening(m_peer.slot);
        Log().Log(LOG_THREADS, "Starting Synchronization thread. Peer %s\n", Peer());
        m_env.sessions.syncLink(m_peer);
    }

    void RunMonitor(const std::string& mac)
    {
        m_env.slots.EndOpening(m_peer.slot);
        int64_t terminalId = -1;
        CDBThread* db = m_env.services.GetConfigDB();
        const std::string name = db ? FindTerminalByMac(*db, mac, terminalId) : mac;
        m_env.slots.SetIdentity(m_peer.slot, mac, terminalId, name);
        const bool logEvents = m_env.slots.GetLogMonitorEvents(m_peer.slot);
        if (logEvents) AddMonitorHistory("UP", "Monitor Connection Established");
        Log().Log(LOG_THREADS, "Starting Monitor Thread. Peer %s\n", Peer());
        int result = 0;
        if (m_env.sessions.monitor)
            result = m_env.sessions.monitor(m_peer);
        else
            Log().Log(LOG_THREADS, "monitor service not available yet. Peer %s\n", Peer());
        const char* ending = MonitorEndText(result);
        if (logEvents && ending) AddMonitorHistory("DOWN", ending);
        // The name may have changed while the session ran.
        const std::string current = m_env.slots.GetIdentity(m_peer.slot).terminalName;
        m_env.services.RaiseEvent("TerminalConnectionEvent", "Terminal " + current + " monitor connection lost");
        Log().Log(LOG_THREADS, "Ending Monitor Thread. Peer %s\n", Peer());
    }

    void RunBoot(const std::string& mac)
    {
        Log().Log(LOG_THREADS, "Starting Authorization Thread. Peer %s\n", Peer());
        SendRawCode(m_peer.socket, kAskForProtocol);
        const std::string protocol = ReceiveRawString(m_peer.socket, kOpeningTextLimit);
        m_env.slots.EndOpening(m_peer.slot);
        int result = -1;
        const bool messageProtocol = !protocol.empty() && protocol[0] == 'v';
        if (messageProtocol && m_env.sessions.messageBoot)
            result = m_env.sessions.messageBoot(m_peer, protocol);
        else if (!messageProtocol && m_env.sessions.rawBoot)
            result = m_env.sessions.rawBoot(m_peer);
        else
            Log().Log(LOG_THREADS, "boot service not available yet. Peer %s\n", Peer());
        if (result == 0)
        {
            // The session names the terminal it configured; without a name from it, the MAC finds it.
            std::optional<std::string> name = m_env.slots.TakeBootedName(m_peer.slot);
            if (!name)
            {
                int64_t terminalId = -1;
                CDBThread* db = m_env.services.GetConfigDB();
                name = db ? FindTerminalByMac(*db, mac, terminalId) : mac;
            }
            m_env.services.RaiseEvent("TerminalConnectionEvent", "Terminal " + *name + " successfully authorized to boot");
        }
        Log().Log(LOG_THREADS, "Exiting Authorization Thread. Peer %s\n", Peer());
    }

    void AddMonitorHistory(const char* value, const char* description)
    {
        const ThreadDataArray::Identity identity = m_env.slots.GetIdentity(m_peer.slot);
        m_env.services.AddLocalEventHistory({"LogTermMonitorEvents", "MonitorConnection", value, "terminal",
                                             identity.terminalId, identity.terminalName, "", description});
    }

    const ConnectionEnvironment& m_env;
    ConnectionPeer m_peer;
};

}  // namespace

void ConnectionThread(const ConnectionEnvironment& environment, const SlotPtr& slot)
{
    try
    {
        CConnection(environment, slot, environment.slots.GetSocket(slot)).Run();
    }
    catch (...)
    {
        // A failed opening or session ends the connection without a message.
    }
    const int socket = environment.slots.TakeSocket(slot);
    environment.slots.Release(slot);
    if (socket >= 0) close(socket);
}
