#pragma once
// The server manager: starts the two database threads and the worker threads, keeps the copies
// of configuration that many threads read (the three object trees and the settings row, under the
// manager's lock), and stops everything again. One process-wide instance (GetBVDBMgr).
#include "DBChangedData.h"
#include "DataTable.h"
#include "DataTableCache.h"
#include "DBThread.h"
#include "HeapTrim.h"
#include "HistoryDBThread.h"
#include "ServerFiles.h"
#include "ServerManagerServices.h"
#include "ServerParts.h"
#include "Tree.h"
#include "platform/MessageQueue.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The texts of one kind of object whose changes are reported (BVDBMgrObjectChanges.cpp).
struct ObjectTexts;

// Timer ids of the main thread's queue.
constexpr UINT_PTR kHousekeepingTimer = 1;
constexpr UINT_PTR kStopWakeTimer = 2;
// Posted to the main thread's queue by a change of a group tree table; served after the batch.
constexpr UINT WM_GROUP_TREES_CHANGED = WM_USER + 107;

// Set from program start until the manager has started every thread, and again while a
// configuration restore runs: callers are refused and table changes are not acted on.
std::atomic<bool>& StartingFlag();

// Implements what a configuration restore needs of it (ServerManagerServices.h).
class CBVDBMgr : public CServerManagerServices
{
public:
    // The tables whose changes the manager acts on, in the order it registers for them.
    static const char* const kWatchedTables[14];

    CBVDBMgr();
    ~CBVDBMgr() override;
    CBVDBMgr(const CBVDBMgr&) = delete;
    CBVDBMgr& operator=(const CBVDBMgr&) = delete;

    // Recursive for the thread that holds it. WAIT_OBJECT_0, or WAIT_TIMEOUT.
    int Lock(int timeoutMs = INFINITE);
    void Unlock();

    // Main thread, once, with its queue existing. False when the server cannot run: nothing is
    // left running then.
    bool Init(const std::string& configPath, const std::string& historyPath);
    void StartThreads(bool withListeners) override;
    void StopThreads(bool withSync) override;
    void WaitForStoppedThreads(std::chrono::milliseconds bound) override;
    // The stop sequence, on the thread of the stop request; returns when both databases are closed.
    void Stop();
    int CountRunningThreads();
    // Rebuilds the terminal, user and camera trees, and the server's group trees.
    void LoadTrees(CDBThread& database);
    HRESULT RequestVirtualObjectData(int64_t serverId, CDataTable& request, CDataTable& result);

    // Opening the configuration database and its defaults: 0 when the server can run, 1 otherwise.
    int OpenConfigDB(CDBThread& database, const std::string& path);
    void AddDefaultPermissions(CDBThread& database);
    // True, once, when the database's first start has still to import the old configuration file.
    bool TakeOldConfigImportStep(CDBThread& database);
    void ReloadPermissions(CDBThread& database, bool refresh);
    void LoadDefaults(CDBThread& database);
    void ReadInstallDirectory();
    void ReadDnsSettings(CDBThread& database);
    void ReadLogTimes();
    void BackupConfigDB();
    // An online, checked copy of the configuration database (DatabaseBackup.h); 0 or SQLite's code.
    int CopyConfigDB(const std::string& target);
    // TRUE saves the terminals' ARP rows, FALSE restores them.
    void CopyArpTable(CDBThread& database, bool save);

    // Options of the cached settings row, read under the lock; false without a row.
    bool HasNameServer();
    bool GetAutoSync();

    // Table-change dispatch (BVDBMgrTableChanges.cpp), on the main thread; nothing while starting.
    void OnTableChanged(const dbchanged_data& change);
    // Re-reads changed TFTP settings and restarts an ended listener (BVDBMgrTftp.cpp).
    void TftpHousekeeping();
    // The main thread's registrations for the watched tables, and their removal at stop.
    void RegisterTableListeners();
    void UnregisterTableListeners();
    void RefreshSettingsCache();
    // Terminal servers and their load rows (BVDBMgrTermServers.cpp).
    void OnTerminalServerGroupsChanged(const dbchanged_data& change);
    void OnTerminalServersChanged(const dbchanged_data& change);
    void InitEvenloadLoad(CDBThread& database);
    void StartTerminalServerMonitors();
    void StartSync();
    // A console's live-table request: to the named server's monitor on the master, else to the master.
    void CollectData(const std::string& serverName, const std::string& table, int32_t cookie, bool add);
    // Terminals, users and their trees (BVDBMgrObjectChanges.cpp).
    void OnTreeChanged(const dbchanged_data& change);
    void OnUserTreeChanged(const dbchanged_data& change);
    void OnCameraTreeChanged(const dbchanged_data& change);
    void OnTerminalsChanged(const dbchanged_data& change);
    void OnUsersChanged(const dbchanged_data& change);
    void ReportPendingTerminalChanges();
    void ReportPendingUserChanges();
    // The shared group trees again from the database, once after a batch that moved a node.
    void RebuildGroupTrees();
    // The one-second pass (BVDBMgrHousekeeping.cpp).
    void Housekeeping();
    void PruneBootStatus();
    void PruneMulticastFailures();
    void UpdateUptime(CDBThread& database);

    // Event history (BVDBMgrEvents.cpp), from any thread holding no lock the database threads
    // need. A row is written when the option (a BrevaneConfig column, any case) is on in the
    // settings cache, or always for "system". AddEventHistory writes it on the master (offered
    // there first by a server that is not, and replicated from it); AddLocalEventHistory only here.
    void AddEventHistory(CDBThread& history, const std::string& option, const std::string& parameter,
                         const std::string& value, const std::string& objectType, int64_t objectId,
                         const std::string& objectName, const std::string& user, const std::string& description,
                         int64_t timestamp);
    void AddLocalEventHistory(CDBThread& history, const std::string& option, const std::string& parameter,
                              const std::string& value, const std::string& objectType, int64_t objectId,
                              const std::string& objectName, const std::string& user,
                              const std::string& description, int64_t timestamp);
    // A configured event (the BrevaneConfig column that names its actions, any case): on the
    // master, the mail is queued on `database` and the messages go to "MessageTerminals".
    void RaiseEvent(CDBThread& database, const std::string& eventName, const std::string& text);
    // The clock RaiseEvent stamps its texts with; time(nullptr) unless set.
    void SetEventClock(std::function<time_t()> clock) { m_eventClock = std::move(clock); }

    // The restore's steps around the database copy.
    void SetStarting(bool starting) override { StartingFlag() = starting; }
    void ClearEvenloadTables() override;
    void InitEvenloadLoad() override { InitEvenloadLoad(m_configThread); }
    void ReloadSettings() override { LoadDefaults(m_configThread); }
    void ReloadPermissions(bool force) override { ReloadPermissions(m_configThread, force); }
    void SetConfigurationReplaced() override { RefreshTreeFlag = true; }

    CServerParts& Parts() { return m_parts; }
    // The installable files on the install folder; null until Init.
    CServerFiles* GetServerFiles() { return m_files.get(); }
    // Null until Init has opened the configuration database.
    CDBThread* GetConfigDB() { return m_configDB.load(); }
    CHistoryDBThread& GetHistoryDB() { return m_historyThread; }
    const std::string& GetConfigPath() const { return m_configPath; }

    // Always ends with '/' once read.
    std::string InstallDirectory;
    std::atomic<bool> RefreshTreeFlag{false};
    std::atomic<bool> AutoSyncCheckFlag{false};
    std::atomic<bool> TftpSettingsChangedFlag{false};
    std::atomic<bool> TerminalMonitorEventFlag{false};
    // Read and changed under the lock.
    CTree TerminalTree;
    CTree UserTree;
    CTree CameraTree;
    CDataTable SettingsCache;
    std::atomic<uint32_t> ConsoleConnectionCount{0};
    // Main thread only.
    CDataTableCache TerminalServerCache;
    CDataTableCache TerminalServerGroupCache;
    // Changes gathered until their object is quiet; the rowkey holds the tick of the last touch.
    std::vector<dbchanged_data> PendingTerminalChanges;
    std::vector<dbchanged_data> PendingUserChanges;
    // Steady time of the configuration database's opening.
    std::chrono::steady_clock::time_point StartTime;
    // Clocks the passes read: the 32-bit millisecond tick, the steady clock and the local time
    // as an OLE date.
    std::function<uint32_t()> TickCount;
    std::function<std::chrono::steady_clock::time_point()> SteadyNow;
    std::function<double()> OleNow;

private:
    void StopDatabases();
    // The threads StopThreads(false) stops that have not ended yet.
    int CountStoppingThreads();
    void DeleteReportFile(const dbchanged_data& change, const char* table, const char* column);
    void OnGroupTreeChanged(const dbchanged_data& change, CTree& tree, const ObjectTexts* texts);
    void OnObjectRowChanged(const dbchanged_data& change, std::vector<dbchanged_data>& pending);
    void ReportPendingChanges(std::vector<dbchanged_data>& pending, const ObjectTexts& texts);
    void RebuildLoadRows(CDBThread& database, int64_t groupId, const std::string& servers);

    // Housekeeping's pass counters.
    int m_fiveMinuteCount = 0;
    int m_autoSyncCount = 0;
    int m_sixSecondCount = 0;
    bool m_groupTreesChanged = false;
    pid_t m_mainThreadId = 0;

    std::recursive_timed_mutex m_mutex;
    CServerParts m_parts;
    CDBThread m_configThread;
    CHistoryDBThread m_historyThread;
    // Holds the firmware store and its one FirmwareLock.
    std::unique_ptr<CServerFiles> m_files;
    std::unique_ptr<CHeapTrim> m_heapTrim;
    std::atomic<CDBThread*> m_configDB{nullptr};
    std::string m_configPath;
    std::string m_historyPath;
    // The main thread's queue, whose timer runs housekeeping.
    std::shared_ptr<CMessageQueue> m_mainQueue;
    std::function<time_t()> m_eventClock;
};

// The process's one server manager.
CBVDBMgr& GetBVDBMgr();
// The configuration database thread once the manager has opened it, else null.
CDBThread* GetConfigDBThread();
