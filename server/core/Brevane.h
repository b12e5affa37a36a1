#pragma once
// The one server object through which consoles and scripts reach the server. It exists from the
// start of the process, serves every console, and answers its guarded methods only while the
// server manager is not starting and the hidden window is open.
#include "BrevaneBackend.h"
#include "BrevaneQuery.h"
#include "CallbackClientMap.h"
#include "EventSinkList.h"
#include "IBrevane.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

class CBrevaneSecurity;
class CDataTable;
class CDBThread;

class CBrevane final : public IBrevane
{
public:
    // `startingFlag` is the server manager's start-up flag; `security` answers the callers' rights.
    CBrevane(const std::atomic<bool>& startingFlag, CBrevaneSecurity& security);
    ~CBrevane() override;
    CBrevane(const CBrevane&) = delete;
    CBrevane& operator=(const CBrevane&) = delete;

    // Marks the object ready and tells the hidden window of it (WM_OBJECT_CREATED).
    void FinalConstruct();
    // The hidden window closes: the shared statement is finalised and guarded methods refuse.
    void OnWindowClose();

    // Where the methods find the databases, files and VMware part; the server manager's unless set.
    void SetBackend(CBrevaneBackend& backend) { m_backend = &backend; }

    // The consoles' event streams.
    CEventSinkList& GetEventSinks() { return m_sinks; }
    CCallbackClientMap& GetCallbackMap() { return m_callbackMap; }

    // Change delivery (BrevaneEvents.cpp), on the main thread. The databases whose change rows the
    // object fetches; until they are set, change notifications fetch nothing.
    void SetDatabases(CDBThread* config, CDBThread* history);
    // WM_USER+101: fetches and clears a database's change rows (0 configuration, 1 history) and
    // hands them to the partners, the server's own listeners and the consoles.
    int TriggerDBChanged(int databaseIndex);
    // WM_USER+104: the master's change rows, for the consoles.
    int TriggerRemoteDBChanged(int databaseIndex, CDataTable& changes);
    // Each console gets the rows of the tables it registered for and the global ones, nothing when
    // none is left; a console whose stream fails is dropped with its registrations.
    void FireDBChanged(const CDataTable& changes);
    void FireRefreshTree(int32_t value);
    void FireDisplayMessage(const std::string& title, const std::string& message, int32_t buttons, int32_t timeout);
    // WM_USER+102: the pending changes, then RefreshTree to every console.
    HRESULT RefreshConsoles();
    HRESULT SendDisplayMessage(const std::string& title, const std::string& message, int32_t buttons,
                               int32_t timeout);
    // The number of connected consoles for the server manager (WM_USER+103); 0 while the object
    // refuses calls.
    uint32_t GetConsoleCount();

    int64_t GetCallerPermissions(std::string* name = nullptr);
    bool HasCallerPermission(int64_t required, std::string* name = nullptr);

    // Waits in slices of at most 2 s, without end when no limit is given.
    bool LockSharedQuery(std::optional<std::chrono::milliseconds> limit = std::nullopt);
    void UnlockSharedQuery();

    // IBrevane30
    HRESULT SqlQuery(const std::string& query, uint8_t usetransaction, uint8_t flags, std::string& results,
                     int32_t& retcode) override;
    HRESULT LoadTableList(std::vector<std::string>& tables, uint8_t includetemporary) override;
    HRESULT RegisterForCallbacks(const std::string& table, int32_t cookie) override;
    HRESULT UnregisterForCallbacks(const std::string& table, int32_t cookie) override;
    HRESULT CollectData(const std::string& servername, const std::string& table, int32_t cookie,
                        uint32_t collect) override;
    HRESULT GetPermissions(std::vector<std::string>& permissions) override;
    HRESULT upload_init(std::string& filename, uint32_t size, uint32_t& lastblock, int32_t& id) override;
    HRESULT upload(int32_t id, uint32_t blocknum, const std::string& data, uint8_t& status) override;
    HRESULT download_init(std::string& filename, uint32_t& size, uint32_t& lastblock, int32_t& id) override;
    HRESULT download(int32_t id, uint32_t blocknum, std::string& data, uint8_t& status) override;
    HRESULT GetConnectionCount(uint32_t& count) override;
    HRESULT Version(int32_t& version) override;
    HRESULT execute(const std::string& funcname, const std::string& inparams, std::string& result) override;
    HRESULT GetLastErrorMsg(std::string& msg) override;
    HRESULT SqlQueries(const std::vector<std::string>& queries, const std::string& vars, int32_t& retcode) override;
    HRESULT HistorySqlQuery(const std::string& query, uint8_t usetransaction, uint8_t flags, std::string& results,
                            int32_t& retcode) override;
    HRESULT RefreshTree() override;
    HRESULT LoadHistoryTableList(std::vector<std::string>& tables, uint8_t includetemporary) override;
    HRESULT GetComUserName(std::string& username) override;
    HRESULT HistorySqlQueries(const std::vector<std::string>& queries, const std::string& vars,
                              int32_t& retcode) override;
    HRESULT SqlMultipleQueries(const std::vector<std::string>& queries, std::string& results,
                               int32_t& retcode) override;
    HRESULT HistorySqlMultipleQueries(const std::vector<std::string>& queries, std::string& results,
                                      int32_t& retcode) override;

    // IBrevane31
    HRESULT download_init2(std::string& filename, uint32_t& size, uint32_t& lastblock, int32_t& id,
                           int32_t deleteafter) override;
    HRESULT EvalTcl(const std::string& script, uint8_t flags, std::string& results, int32_t& retcode) override;

    // IBrevane41
    HRESULT request_virtualobjectdata(uint32_t vcenterid, const std::string& datarequest,
                                      std::string& results) override;

private:
    // The start-up guard: false while the server starts or restores, and once the window closed.
    bool IsServing() const;
    // The "Connect" right: a caller without it may only call Version, GetPermissions,
    // GetComUserName and GetConnectionCount.
    bool MayConnect();

    // Queries (BrevaneQueries.cpp).
    CDBThread& Database(bool history);
    // The caller's rights mask, none when it may not connect (one look-up of its rights a call); its
    // statements run under the session's account, or the server's own when the request has none.
    std::optional<int64_t> QueryCaller(std::string& userName);
    HRESULT RunSqlQuery(bool history, const std::string& query, uint8_t flags, std::string& results,
                        int32_t& retcode);
    HRESULT RunSqlQueries(bool history, const std::vector<std::string>& queries, const std::string& vars,
                          int32_t& retcode);
    HRESULT RunMultipleQueries(bool history, const std::vector<std::string>& queries, std::string& results,
                               int32_t& retcode);
    // The text of the caller's last statement, for its GetLastErrorMsg: its session's, or the
    // shared query's for a request without one.
    void KeepLastError(const std::string& text);
    HRESULT RunTableList(bool history, std::vector<std::string>& tables, uint8_t includetemporary);

    // File transfer (BrevaneTransfers.cpp).
    HRESULT StartDownload(std::string& filename, uint32_t& size, uint32_t& lastblock, int32_t& id, bool deleteafter);

    const std::atomic<bool>& m_starting;
    CBrevaneSecurity& m_security;
    // The object lock: transfers, data-collection requests, tree refreshes, the connection count and
    // event firing; never held while a stored procedure runs.
    std::recursive_mutex m_lock;
    std::atomic<bool> m_ready{false};
    CEventSinkList m_sinks;
    CCallbackClientMap m_callbackMap;
    std::atomic<CDBThread*> m_configDB{nullptr};
    std::atomic<CDBThread*> m_historyDB{nullptr};
    std::timed_mutex m_sharedQueryMutex;
    CBrevaneQuery m_sharedQuery;
    CBrevaneBackend* m_backend = &GetServerManagerBackend();
};
