#pragma once
// The thread that owns the configuration database. Every SQL statement of the server runs on a
// database thread: callers send a request record and wait. Around the request the caller side
// offers it to the synchronisation partner when asked, repeats it while it answers 5 (busy, or a
// fetch paused at the end of its time slice), replicates a change made on the master and then
// raises the change notification.
#include "DBRequests.h"
#include "SqlServerThread.h"
#include "WriterTurns.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CBVDB;
class CBrevaneQuery;
class CDataTable;
class CPreparationTrials;
class CReaderPool;
class CReadCache;
class CSqlVariableArray;
class CStringArrayEx;
class CSyncServices;

class CDBThread : public CSqlServerThread
{
public:
    CDBThread();
    ~CDBThread() override;

    // Starts the thread and waits until it serves requests; false when it could not start.
    bool StartThread();

    // Caller side: these send to the thread and wait.
    // flags: kExecuteInTransaction; forwarding comes from the query's own flags. `commitWith`
    // joins the query's transaction (DBRequests.h).
    int Execute(CBrevaneQuery& query, CDataTable* result, int flags, const CommitHook* commitWith = nullptr);
    // The statements in one transaction, into one result table. forward: kForwardToMaster, kForwardAlways.
    // The text of a failure made here goes into `errorText` when given.
    int ExecuteQueries(const CStringArrayEx& statements, const CSqlVariableArray* variables, CDataTable* result,
                       const std::string& userName, int64_t rightsMask, int forward,
                       const CommitHook* commitWith = nullptr, std::string* errorText = nullptr);
    // Each statement by itself, statement i into results[i] when there is one; the first failure,
    // and its text as ExecuteQueries gives it.
    int ExecuteMultipleQueries(const CStringArrayEx& statements, const DataTableList* results,
                               const std::string& userName, int64_t rightsMask, int forward,
                               const CommitHook* commitWith = nullptr, std::string* errorText = nullptr);
    // Writes the table's changes; always raises the change notification.
    int SaveDataTableChanges(CDataTable& table, const std::string& tableName, bool insertKeys,
                             const std::string& userName, int64_t rightsMask, int forward);
    // The server's own writes: user "System" with every right.
    int ExecuteQueriesAsSystem(const CStringArrayEx& statements, CDataTable* result, int forward);
    // Runs a Tcl script for the caller in a safe interpreter of its own on the calling thread, its
    // database commands with the caller's user and rights; the answer goes into the result table.
    // 0 whatever the script did, or the partner's answer when it took the script.
    int EvalTclScript(const std::string& script, int64_t rightsMask, const std::string& userName, CDataTable* result,
                      int forward);
    // Fetches and clears the change records.
    int GetTriggerData(CDataTable& table);
    // Replaces the stored tables' rows with those of another configuration database file, under the
    // rights of the caller who asked for it.
    int RestoreDatabase(const std::string& fileName, int64_t rightsMask);
    // On the calling thread, while this one serves on: a configuration file in the staging folder
    // checked and brought to the current schema, for InstallCopy; its path in `path`.
    int PrepareCopy(const std::string& fileName, std::string& path);
    // Replaces the whole database by a page copy of a prepared file, keeping the old one as keepAs
    // first unless that is empty (keptResult: 0 when kept). Until the copy commits, reads beside
    // the writer answer from the old one.
    int InstallCopy(const std::string& path, int64_t rightsMask, const std::string& keepAs, int& keptResult);
    // True also when the thread has no connection.
    bool IsNewDatabase();
    // What opening the file gave: 0, CBVDB::kNewerSchema, or a failure; -1 before the thread opened it.
    int GetOpenResult() const { return m_openResult.load(); }
    // One slice of an online backup (WM_DB_BACKUP); SQLite's result.
    int BackupSlice(DBBackupRequest& request);
    // Any thread: false opens a batch of writes, true closes it; the outermost close raises one
    // change notification for all of them.
    void DeferChangeNotify(bool end);
    bool IsReplicatedTable(const std::string& tableName);
    // Whether Execute would hand the query to the partner server (a write on a slave, a forced
    // statement) rather than run it here.
    bool OffersToPartner(const CBrevaneQuery& query);
    // Whether Execute would likely run the query on a reader beside the writer, where a long read
    // holds nothing but its own connection.
    bool MayReadBeside(const CBrevaneQuery& query);
    // Reads kept until a write of this thread touches their tables.
    CReadCache& ReadCache() { return *m_readCache; }
    // CReadCache::Read, except on this thread itself: a read there may see a transaction still
    // open, so it is neither served from the cache nor kept in it.
    int ReadKept(const std::string& key, const std::vector<std::string>& tables, CDataTable& rows,
                 const std::function<int(CDataTable&)>& read);

    // A server query runs as a caller request; any other query as a plain one.
    int ExecuteQuery(CSqlQuery& query, CDataTable* table, bool inTransaction) override;

    // Runs work on the thread as one request inside one transaction: its statements (sent to this
    // thread as usual) commit together and raise one change notification. The commit's result; -1
    // without a connection.
    int RunInOneTransaction(const std::function<void()>& work);

protected:
    // Every request of the thread runs inside one. It starts as the server itself ("System", every
    // right, no deadline); a caller's request then puts its caller in. A request made from inside
    // another (a script or procedure called from SQL) gives the outer one back its caller, rights,
    // replicable mark and deadline; the outermost leaves no caller and no open transaction behind.
    class RequestScope
    {
    public:
        explicit RequestScope(CDBThread& thread);
        ~RequestScope();
        RequestScope(const RequestScope&) = delete;
        RequestScope& operator=(const RequestScope&) = delete;

    private:
        CDBThread& m_thread;
        // The connection of the outer request; null for the outermost.
        CBVDB* m_outer = nullptr;
        std::string m_userName;
        int64_t m_rightsMask = 0;
        bool m_replicable = false;
        RequestDeadline m_deadline{};
        int64_t m_maxResultBytes = 0;
        bool m_servesCaller = false;
    };

    // The history database thread: history forms of the partner calls, no log lines.
    explicit CDBThread(bool history);

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    int OpenDatabase() override;
    int CloseDatabase() override;
    // The connection this thread opens.
    virtual std::unique_ptr<CBVDB> CreateConnection();

    // On the thread: the open connection, or null.
    CBVDB* Connection();

private:
    int OnQuery(DBQueryRequest& request);
    int OnSaveTable(DBSaveTableRequest& request);
    int OnQueries(DBQueriesRequest& request);
    int OnMultiple(DBQueriesRequest& request);
    int OnBackup(DBBackupRequest& request);
    LRESULT Serve(UINT message, WPARAM wParam, LPARAM lParam);
    // Puts the caller's user, rights, deadline and (for a console caller) result limit into the
    // connection (a request inside another keeps the earlier deadline), and starts the replicable
    // mark. A low-right caller's turn ends at turnEnd, set here when the request first runs.
    void TakeCaller(const std::string& userName, int64_t rightsMask, RequestDeadline deadline, bool fromCaller,
                    bool partnerChange,
                    RequestDeadline& turnEnd);
    // Rolls back a transaction that no counted level holds: a request must not leave one open.
    void CloseLeftTransaction();
    int TotalChanges();

    // Caller side.
    int Send(UINT message, WPARAM wParam, LPARAM lParam);
    // For the length of a request of the current caller with these rights that the writer runs.
    CWriterTurns::Claim ClaimWriter(int64_t rightsMask);
    // Sends until the answer is not 5, running beforeRetry between tries (none: a 5 is not tried
    // again); a partner's change also tries again while another connection's lock holds it, for as
    // long as one try of any other.
    int SendUntilDone(UINT message, LPARAM record, bool partnerChange, const std::function<void()>& beforeRetry);
    // After a change: tell the server core.
    void Publish();
    // On the thread, after a change: replicate when every statement may be. The replication itself
    // knows whether the write was this server's as master.
    static void ReplicateHere(const std::function<void()>* replicate, bool replicable);
    bool ShouldOffer(bool master, int forward) const;
    // As ShouldOffer, but a slave keeps what only reads: it reads its own copy, never waiting for
    // the master.
    bool ShouldOfferStatements(bool master, int forward, const std::vector<std::string>& texts, int64_t rightsMask);
    bool OnlyReads(const std::vector<std::string>& texts, int64_t rightsMask);
    // Who the texts of WM_DB_READ_ONLY are prepared for.
    struct ReadOnlyCheck
    {
        int64_t rightsMask;
        bool fromCaller;
        RequestDeadline deadline;
    };
    // ShouldOfferStatements for the query's text.
    bool ShouldOfferQuery(bool master, const CBrevaneQuery& query);
    bool HasConnection();
    void NotifyChange();
    // Caller side: runs a query that only reads on a reader beside the writer; nullopt when the
    // writer must run it (a request from inside another, a paused fetch, anything else but reads).
    std::optional<int> ReadBeside(CBrevaneQuery& query, CDataTable* result);
    // On the thread: the writer's connection holds a transaction open between requests.
    bool HoldsTransaction();
    // Caller side, before a low-right caller's texts take the writer: SQLITE_OK when they may
    // (CPreparationTrials::Run), and for everyone else.
    int TrialForWriter(std::vector<std::string> texts, int64_t rightsMask, std::string& error);

    const bool m_history;
    const std::unique_ptr<CReaderPool> m_readers;
    const std::unique_ptr<CReadCache> m_readCache;
    const std::unique_ptr<CPreparationTrials> m_trials;
    std::atomic<int> m_openResult{-1};
    CWriterTurns m_turns;
    // Keeps the connection alive while a caller raises its change notification.
    std::mutex m_connGuard;
};

// The deadline of a request sent now: SqlRequestTimeLimit seconds ahead for a caller's request (one
// sent while a caller is current on the sending thread), none for the server's own.
RequestDeadline CallerRequestDeadline();

// Between resends of a statement list or table save answered 5.
constexpr int kBusyRetryMs = 1;
// How long one try of a partner server's change waits for another connection's lock: a slave
// whose master's change is held learns of it within this.
constexpr int kPartnerBusyWaitMs = 500;
// Between resends of a query answered 5: one slice less a millisecond, so that other requests
// run in between the slices of a paused fetch.
int QueryRetryMs(uint32_t timeSlice);
