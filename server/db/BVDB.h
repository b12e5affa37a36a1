#pragma once
// The server's connection to its configuration database: opens the file with the right settings,
// creates the schema in a new file, records every change of a tracked table through triggers and
// tells the server core once per batch of writes.
#include "SqlConn.h"
#include "SqlQuery.h"
#include "DeleteGuard.h"
#include "StatementMemory.h"
#include "StatementWatch.h"
#include "TablePolicy.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CDataTable;
class CDBTclScripts;
class CSqlCreateTable;
struct IndexDefinition;
struct TableDefinition;
class CReadCache;
struct DBInstallCopyRequest;

class CBVDB : public CSqlConn
{
public:
    static constexpr int kSchemaVersion = 9;
    // Results of Open besides SQLite's own codes.
    static constexpr int kNewerSchema = -17;          // opened and usable; the file is left as it is
    static constexpr int kNoUsableVersion = -19;      // tables without a readable version; closed, file untouched
    // The steps a new database's first start has still to take, as bits of its user_version: all
    // set in the transaction that makes its tables, each cleared as the server takes it, so a
    // start that stops before them leaves them to the next start.
    static constexpr int kStepDefaultRights = 1;
    static constexpr int kStepOldConfigImport = 2;
    static constexpr int kNewDatabaseSteps = kStepDefaultRights | kStepOldConfigImport;
    static constexpr int64_t kDefaultMaxValueBytes = 64LL << 20;
    // Well under RpcMaxMessageBytes, so an answer that could never be sent is not built first.
    static constexpr int64_t kDefaultMaxResultBytes = 64LL << 20;

    CBVDB();
    ~CBVDB() override;

    int Open();
    // Opens another connection to a file an Open has set up, for reads beside it: the same SQL
    // functions, authorizer, limits and deadline, no schema work, and no writes. With
    // `runtimeTables` it has the runtime tables too (empty), so that it prepares what the writer
    // prepares.
    int OpenReader(bool runtimeTables = false);
    int Close();
    // Every row this connection changes is noted in the cache (a delete of every row too: it goes
    // row by row); null stops it.
    void ObserveChanges(CReadCache* cache);
    // Why the last Open refused the file; empty after a successful open.
    const std::string& GetOpenError() const { return m_openError; }

    bool TableExists(const std::string& name);
    // The stored schema version, or -1 when it cannot be read.
    int ReadVersion();

    int ExecuteBatch(const std::vector<std::string>& statements, CDataTable* result = nullptr);
    // Replaces the rows of this database's stored tables with those of another configuration
    // database file, under the rights of the caller who asked for it.
    int RestoreDatabase(const std::string& fileName, int64_t callerRights);
    // Off the database thread: the file named, when it lies in the staging folder beside
    // databaseFile, checked and brought to the current schema; its path then in `path`.
    static int PrepareCopy(const std::string& databaseFile, const std::string& fileName, std::string& path);
    // Replaces the whole database by a page copy of a prepared file, keeping the old pages first
    // when asked.
    int InstallCopy(DBInstallCopyRequest& request);
    // The interpreter's result text after the script (on the database thread).
    std::string EvalTcl(const std::string& script);

    virtual int CreateTables();
    // Null means this connection.
    virtual int CreateRuntimeTables(CSqlConn* conn);
    // Brings a file of an older schema version (1-8) to the current one; SQLite's result code, and
    // on failure the file keeps its old version and rows and errorText holds SQLite's text.
    virtual int Upgrade(int storedVersion, std::string& errorText);
    void CreateCameraTables();
    void CreateVMWareTables();
    // Indexes of the stored tables that AddMissingIndexes adds to a file without them.
    virtual const std::vector<IndexDefinition>& StoredIndexes() const;

    // Statements that add one attribute row each, for the schema upgrades.
    static void AddTerminalAttributeSql(std::vector<std::string>& list, int64_t terminalId, const std::string& attribute,
                                        const std::string& type, const std::string& value, bool useGroupValue);
    static void AddUserAttributeSql(std::vector<std::string>& list, int64_t userId, const std::string& attribute,
                                    const std::string& type, const std::string& value, bool useGroupValue);
    static void AddCameraAttributeSql(std::vector<std::string>& list, int64_t cameraId, const std::string& attribute,
                                      const std::string& value);

    // Change tracking.
    static void CreateChangeTriggers(const std::string& table, const std::string& changeTable, CSqlCreateTable& builder,
                                     const std::vector<std::string>& trackedColumns, int global);
    void DropChangeTriggers(const std::string& table);
    // Returns every change record and deletes them; runs with all rights.
    int FetchTriggerData(CDataTable& result);
    // Any thread: posts one notification, or counts it while a batch is open.
    void NotifyChange();
    // Any thread: false opens a batch level, true closes one; closing the outermost level posts
    // one notification when any was counted.
    void DeferChangeNotify(bool end);

    // Statements are interrupted (SQLITE_INTERRUPT) once the deadline has passed, while they are
    // prepared too; the epoch means none.
    void SetDeadline(std::chrono::steady_clock::time_point deadline);
    std::chrono::steady_clock::time_point GetDeadline() const { return m_stop.deadline; }
    // The statement running now is a console caller's: a server stop interrupts it, and its
    // scripts get the short time of kCallerScriptSeconds. Without the administer right its texts
    // and programs are bounded (kCallerMaxProgramSteps, "SqlMaxStatementBytes").
    void SetServesCaller(bool caller);
    bool ServesCaller() const { return m_stop.servesCaller; }
    // A low-right caller's turn on the writer ends at `end`: past it, its statement is interrupted
    // as soon as another request waits among `writerRequests`. The epoch: no turn.
    void SetTurn(std::chrono::steady_clock::time_point end, const std::atomic<int>* writerRequests);
    // Around each prepare: the statement watch stops a caller's statement while SQLite prepares it.
    // SetPreparing takes the text being prepared, empty once done, and leaves the authorizer's
    // statement text alone.
    void SetPreparingText(std::string_view text) override;
    void SetPreparing(std::string_view text);
    // As SetPreparing without the log line: a trial preparation away from the executors.
    void WatchPreparation(bool preparing);
    // The running statement is to end now: its deadline has passed, the server stops while it
    // serves a caller, or its turn is over. Checked between the statement's steps and before each
    // bounded function call; the statement watch checks it while the statement is prepared.
    bool MustStop() const;
    // Program steps a statement of a caller without the administer right may have: some thousand
    // times what the console's own statements need, well under a second to make.
    static constexpr int kCallerMaxProgramSteps = 250000;
    static constexpr int64_t kDefaultMaxStatementBytes = 1 << 20;
    // "SqlMaxMemoryBytes": what SQLite may allocate for one statement run of such a caller, room
    // for a few values of the largest size ("SqlMaxValueBytes").
    static constexpr int64_t kDefaultMaxMemoryBytes = 256LL << 20;
    // "SqlMaxCallersMemoryBytes": what the runs of all such callers at one time may allocate
    // together, on every connection; never less than one run's.
    static constexpr int64_t kDefaultMaxCallersMemoryBytes = 512LL << 20;
    int ExplainFailure(int rc, bool preparing, std::string& text) const override;
    // "SqlMaxStatementBytes": the longest statement text a caller without the administer right may
    // send, and the refusal of a longer one.
    static int64_t CallerMaxStatementBytes();
    static std::string StatementTooLong(int64_t maxBytes);
    // The writer serves every caller's writes one after the other: a caller's script in a
    // statement holds them all while it runs.
    static constexpr int64_t kCallerScriptSeconds = 1;
    // The value length limit of the setting "SqlMaxValueBytes" for every statement, and the result
    // size limit of "SqlMaxResultBytes" for callers' requests; the server's own results are not
    // limited.
    void ApplyLimits();
    int64_t GetCallerMaxResultBytes() const { return m_callerMaxResultBytes; }

    int64_t GetRightsMask() const { return m_rightsMask; }
    void SetRightsMask(int64_t mask);
    bool IsNew() const { return m_isNew; }
    bool IsReplicable() const { return m_replicable; }
    void SetReplicable(bool replicable) { m_replicable = replicable; }
    int GetDatabaseIndex() const { return m_databaseIndex; }
    // The table has a policy and its changes go to the partner servers.
    bool IsReplicatedTable(const std::string& table) const { return ::IsReplicatedTable(m_policies, table); }

    // The connection's authorizer; `self` is the CBVDB.
    static int Authorize(void* self, int action, const char* arg1, const char* arg2, const char* database,
                         const char* trigger);

    // Sets the builder to the table's CREATE and its change triggers.
    static void DefineTable(const TableDefinition& table, const std::string& changeTable, bool temporary,
                            CSqlCreateTable& builder);
    // Creates each table with its change triggers; a failing statement does not stop the rest.
    // The first failure's code, else 0.
    static int CreateDefinedTables(const std::vector<TableDefinition>& tables, CSqlConn& conn,
                                   const std::string& changeTable, bool temporary);

protected:
    // For a database of another kind: its notification index, fetch text, policies and the
    // synchronous mode of its file.
    CBVDB(int databaseIndex, const std::string& fetchSql, PolicyMap policies, std::string synchronous);
    void RegisterFunctions() override;

private:
    void GuardReplaces();
    // SQLite calls the progress check at its loops' back edges once this many steps have run: so a
    // statement looks at its deadline about once a row even when each row is one long call.
    static constexpr int kProgressSteps = 16;
    static int OnProgress(void* self);
    // The statement watch learns the stop rule of the connection.
    void Rewatch();
    // SQLite's limits of the statement text and program for the caller now served; `again` sets
    // them whether or not the caller changed (the setting may have).
    void BoundCaller(bool again = false);
    // Refuses the file: logs why, closes the connection, and returns the result.
    int Refuse(int result, std::string reason);
    // Creates the stored indexes the file lacks; `checked` says the file passed its check in this
    // open. A file that holds another object under an index's name is left as it is and opens all
    // the same; one that fails the check is refused (its result).
    int AddMissingIndexes(bool checked);
    static int RunPlain(CSqlConn& conn, const std::string& sql);
    // The rights a caller needs to restore: Install Files and those that writing every stored table
    // needs.
    uint64_t RestoreRights();
    // The restore's copy of every table of the attached file, inside its transaction.
    int CopyRestoredTables();

    int64_t m_rightsMask = kAllRights;
    StopRule m_stop;
    // The caller's texts and programs are bounded now.
    bool m_bounded = false;
    int64_t m_callerMaxStatementBytes = kDefaultMaxStatementBytes;
    int64_t m_callerMaxMemoryBytes = kDefaultMaxMemoryBytes;
    int64_t m_callersMaxMemoryBytes = kDefaultMaxCallersMemoryBytes;
    MemoryBudget m_budget;
    // SQLite's own limits, for everyone else.
    int m_openSqlLength = 0;
    int m_openProgramSteps = 0;
    bool m_isNew = false;
    bool m_replicable = false;
    std::mutex m_notifyMutex;
    int32_t m_batchDepth = 0;
    int32_t m_pendingNotifications = 0;
    CSqlQuery m_fetchQuery;
    PolicyMap m_policies;
    // Every right some table's deletes need (the policies do not change).
    const uint64_t m_deleteRequirements;
    // Read by the delete guard at each row a statement deletes.
    const DeleteRights m_deleteRights{m_policies, m_rightsMask};
    // Whether SQLite fires delete triggers for the rows a REPLACE removes (recursive triggers).
    bool m_followsReplaceDeletes = false;
    // The writer's: its tables carry the delete guard.
    bool m_guardsDeletes = false;
    int32_t m_databaseIndex = 0;
    int64_t m_callerMaxResultBytes = 0;
    std::string m_synchronous;
    std::string m_openError;
    std::unique_ptr<CDBTclScripts> m_tclInterp;
    CReadCache* m_changeObserver = nullptr;
    // The table a drop being prepared names: its delete check follows and must not be ignored.
    std::string m_droppingTable;
};
