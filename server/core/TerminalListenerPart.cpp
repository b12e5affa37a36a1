#include "TerminalListenerPart.h"

#include "AuthListenThread.h"
#include "BVDBMgr.h"
#include "ConfigKeyMaps.h"
#include "EventHistory.h"
#include "MonitorSession.h"
#include "ServerHostName.h"
#include "SqlFunctionsDate.h"
#include "SyncServices.h"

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

int RunMonitorSession(const ConnectionPeer& peer)
{
    CBVDBMgr& manager = GetBVDBMgr();
    MonitorServices services;
    services.db = manager.GetConfigDB();
    if (!services.db) return -2;
    services.slots = &GetThreadDataArray();
    services.isMaster = [] { return GetSyncServices()->IsMaster(); };
    services.consoleCount = [&manager] { return manager.ConsoleConnectionCount.load(); };
    return MonitorSession(services, peer);
}

// The sessions built so far; the key maps are filled before the first connection.
ConnectionSessions ListenerSessions()
{
    ConnectionSessions sessions;
    sessions.onListenerStart = InitConfigKeyMaps;
    sessions.monitor = RunMonitorSession;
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
        m_listener.Start(ReadTerminalListenerOptions());
    }

private:
    CCoreBootServices m_services;
    AuthListenThread m_listener{m_services, ListenerSessions()};
};

}  // namespace

std::unique_ptr<IAuthListener> MakeTerminalListener()
{
    return std::make_unique<CTerminalListenerPart>();
}
