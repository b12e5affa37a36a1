#include "TerminalListenerPart.h"

#include "AuthListenThread.h"
#include "BVDBMgr.h"
#include "ConfigKeyMaps.h"
#include "CoreConfigurationServer.h"
#include "EventHistory.h"
#include "LocalCallback.h"
#include "MessageBootSession.h"
#include "RawBootSession.h"
#include "MonitorSession.h"
#include "MonitorWriteQueue.h"
#include "ServerHostName.h"
#include "SqlFunctionsDate.h"
#include "SyncServices.h"
#include "TerminalCommandNotices.h"

namespace {

class CCoreBootServices final : public CBootServices
{
public:
    bool IsStarting() override { return StartingFlag(); }
    void RecordServerName() override { SetServerHostName(LocalHostNameUpper()); }
    bool GetLogTermMonitorEvents() override
    {
        CBVDBMgr& manager = GetBVDBMgr();
        manager.Lock();
        const CDataTable& settings = manager.SettingsCache;
        const bool on = settings.GetRowCount() > 0 && settings.GetInt(0, "LogTermMonitorEvents") != 0;
        manager.Unlock();
        return on;
    }
    CDBThread* GetConfigDB() override { return GetBVDBMgr().GetConfigDB(); }
    void RaiseEvent(const std::string& eventName, const std::string& text) override
    {
        if (CDBThread* database = GetConfigDB()) GetBVDBMgr().RaiseEvent(*database, eventName, text);
    }
    void AddLocalEventHistory(const LocalEventHistoryRow& row) override
    {
        GetBVDBMgr().AddLocalEventHistory(GetBVDBMgr().GetHistoryDB(), row.option, row.parameter, row.value,
                                          row.objectType, row.objectId, row.objectName, row.user, row.description,
                                          DateToTimestamp(GetBVDBMgr().OleNow()));
    }
};

void WatchLocalTable(const std::shared_ptr<CEvent>& event, const std::string& table)
{
    GetLocalCallback().RegisterEvent(event, table);
}

int RunMonitorSession(const ConnectionPeer& peer, CTerminalCommandNotices* commandNotices, CMonitorWriteQueue* writes)
{
    CBVDBMgr& manager = GetBVDBMgr();
    MonitorServices services;
    services.db = manager.GetConfigDB();
    if (!services.db) return -2;
    services.slots = &GetThreadDataArray();
    services.isMaster = [] { return GetSyncServices()->IsMaster(); };
    services.consoleCount = [&manager] {
        return manager.ConsoleConnectionCount.load() + static_cast<uint32_t>(manager.Parts().sync->GetPeerConsoleCount());
    };
    services.termServMonitors = manager.Parts().monitors.get();
    services.addEventHistory = [&manager](const LocalEventHistoryRow& row) {
        manager.AddEventHistory(manager.GetHistoryDB(), row.option, row.parameter, row.value, row.objectType,
                                row.objectId, row.objectName, row.user, row.description,
                                DateToTimestamp(manager.OleNow()));
    };
    services.addLocalEventHistory = [](const LocalEventHistoryRow& row) { CCoreBootServices().AddLocalEventHistory(row); };
    services.watchTable = WatchLocalTable;
    services.commandNotices = commandNotices;
    services.writes = writes;
    CCoreConfigurationServer configuration(manager, *services.db);
    services.configuration = &configuration;
    return MonitorSession(services, peer);
}

// A boot session on the manager's configuration database; -1 while it is not open.
int WithBootServices(const std::function<int(const BootSessionServices&)>& session)
{
    CBVDBMgr& manager = GetBVDBMgr();
    CDBThread* database = manager.GetConfigDB();
    if (!database) return -1;
    CCoreConfigurationServer server(manager, *database);
    BootSessionServices services;
    services.server = &server;
    services.slots = &GetThreadDataArray();
    services.hostName = GetServerHostName;
    services.timings.machineAnswerMs = ReadTerminalListenerOptions().openingTimeoutMs;
    return session(services);
}

// The sessions built so far; the key maps are filled before the first connection.
ConnectionSessions ListenerSessions(const std::unique_ptr<CTerminalCommandNotices>& commandNotices,
                                    const std::unique_ptr<CMonitorWriteQueue>& writes)
{
    ConnectionSessions sessions;
    sessions.onListenerStart = InitConfigKeyMaps;
    sessions.monitor = [&commandNotices, &writes](const ConnectionPeer& peer) {
        return RunMonitorSession(peer, commandNotices.get(), writes.get());
    };
    sessions.syncLink = [](const ConnectionPeer& peer) { GetBVDBMgr().Parts().sync->RunIncomingLink(peer); };
    sessions.messageBoot = [](const ConnectionPeer& peer, const std::string& protocol) {
        return WithBootServices([&](const BootSessionServices& services) {
            return AuthorizeMessageTerminal(services, peer, protocol);
        });
    };
    sessions.rawBoot = [](const ConnectionPeer& peer) {
        return WithBootServices([&](const BootSessionServices& services) { return AuthorizeRawTerminal(services, peer); });
    };
    return sessions;
}

class CTerminalListenerPart final : public IAuthListener
{
public:
    void Start() override
    {
        // The manager stores the name as soon as the listeners have started; the listener itself
        // records it again once the server has finished starting.
        m_services.RecordServerName();
        // Made before the listener runs, so that every session sees it.
        if (CDBThread* database = GetBVDBMgr().GetConfigDB(); database && !m_commandNotices) {
            m_commandNotices = std::make_unique<CTerminalCommandNotices>(*database, WatchLocalTable);
            m_writes = std::make_unique<CMonitorWriteQueue>(*database);
        }
        m_listener.Start(ReadTerminalListenerOptions());
    }
    void Stop() override { m_listener.Stop(); }

private:
    CCoreBootServices m_services;
    // Outlives the listener and its sessions.
    std::unique_ptr<CTerminalCommandNotices> m_commandNotices;
    std::unique_ptr<CMonitorWriteQueue> m_writes;
    AuthListenThread m_listener{m_services, ListenerSessions(m_commandNotices, m_writes)};
};

}  // namespace

std::unique_ptr<IAuthListener> MakeTerminalListener()
{
    return std::make_unique<CTerminalListenerPart>();
}
