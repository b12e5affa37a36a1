#include "SyncPart.h"

#include "BVDBMgr.h"
#include "BrevaneWindow.h"
#include "ConnectionSessions.h"
#include "KeptEvents.h"
#include "ServerStop.h"
#include "ServiceModule.h"
#include "SqlFunctionsDate.h"
#include "SynchronizeBrevaneMgr.h"

namespace {

// What a link needs of the server core.
class CSyncServerCore final : public ISyncServerCore
{
public:
    bool GetAutoSync() override { return GetBVDBMgr().GetAutoSync(); }
    void CollectData(const std::string& serverName, const std::string& tableName, int32_t cookie, bool collect) override
    {
        GetBVDBMgr().CollectData(serverName, tableName, cookie, collect);
    }
    void SetConfigurationReplaced() override { GetBVDBMgr().RefreshTreeFlag = true; }
    void PostRemoteChanges(int databaseIndex, std::unique_ptr<CDataTable> changes) override
    {
        // The window owns the table once the post succeeded.
        if (PostToBrevaneWindow(WM_REMOTE_CHANGES, static_cast<WPARAM>(databaseIndex), reinterpret_cast<LPARAM>(changes.get())))
            changes.release();
    }
    int GetConsoleCount() override { return static_cast<int>(GetBVDBMgr().ConsoleConnectionCount.load()); }
    void RefreshConsoleCount() override { PostToBrevaneWindow(WM_CONNECTION_COUNT, 0, 0); }
    CServerFiles* GetServerFiles() override { return GetBVDBMgr().GetServerFiles(); }
    // A failure of this server's own disk is among what these rows record: one not taken now is
    // written, with its time, at a later event or housekeeping pass.
    void AddSyncEvent(const std::string& value, const std::string& description) override
    {
        CBVDBMgr& manager = GetBVDBMgr();
        m_keptEvents.Add(manager.GetHistoryDB(), {"Synchronization", value, "system", 0, "system", "", description,
                                                  DateToTimestamp(manager.OleNow())});
    }
    void WriteKeptEvents() { m_keptEvents.WriteKept(GetBVDBMgr().GetHistoryDB()); }
    void AddSystemEvent(const std::string& objectType, const std::string& parameter, const std::string& value,
                        const std::string& description) override
    {
        CBVDBMgr& manager = GetBVDBMgr();
        manager.AddEventHistory(manager.GetHistoryDB(), "System", parameter, value, objectType, -1, "System", "", description,
                                DateToTimestamp(manager.OleNow()));
    }

private:
    CKeptEvents m_keptEvents;
};

SyncManagerEnvironment ManagerEnvironment(ISyncServerCore& core)
{
    SyncManagerEnvironment environment{core};
    environment.config = [] { return GetBVDBMgr().GetConfigDB(); };
    environment.history = []() -> CDBThread* { return &GetBVDBMgr().GetHistoryDB(); };
    environment.installDirectory = [] { return GetBVDBMgr().InstallDirectory; };
    environment.requestCheck = [] { GetBVDBMgr().AutoSyncCheckFlag = true; };
    environment.stopping = [] { return ServerStopFlag().load(); };
    return environment;
}

class CSyncPart final : public ISyncManager
{
public:
    CSyncPart() : m_manager(std::make_shared<CSynchronizeBrevaneMgr>(ManagerEnvironment(m_core))) {}

    void StartThreads() override
    {
        Install();
        if (CDBThread* database = GetBVDBMgr().GetConfigDB()) m_manager->StartAllLinks(*database);
    }
    // Switched off too, the manager sees the writes made here: it keeps them for a later master.
    void StopAllThreads() override
    {
        Install();
        m_manager->StopAllThreads();
    }
    int CountRunningThreads() override { return m_manager->CountRunningThreads(); }
    void SetPeersChanged() override { m_manager->SetPeerListChanged(); }
    void PeriodicCheck(CDBThread& database) override
    {
        m_core.WriteKeptEvents();
        m_manager->OnHousekeeping(database);
    }
    void NotifyLinks() override { m_manager->NotifyPeers(); }
    void SendChangesToPeers(int databaseIndex, const CDataTable& changes) override
    {
        m_manager->SendCallbacks(databaseIndex, changes);
    }
    int ForwardCollectData(const std::string& serverName, const std::string& table, int32_t cookie, bool add) override
    {
        return m_manager->CollectDataOnMaster(serverName, table, cookie, add);
    }
    void RunIncomingLink(const ConnectionPeer& peer) override
    {
        CDBThread* database = GetBVDBMgr().GetConfigDB();
        if (!database) return;
        m_manager->RunIncomingLink(*database, peer.socket, peer.peerAddress, peer.localAddress, peer.stopping);
    }
    int GetPeerConsoleCount() override { return m_manager->GetPeerConsoleCount(); }

private:
    void Install()
    {
        if (!m_installed.exchange(true)) InstallSyncServices(m_manager);
    }

    CSyncServerCore m_core;
    std::shared_ptr<CSynchronizeBrevaneMgr> m_manager;
    std::atomic<bool> m_installed{false};
};

}  // namespace

std::unique_ptr<ISyncManager> MakeSyncPart()
{
    return std::make_unique<CSyncPart>();
}
