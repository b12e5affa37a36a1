#include "DBThread.h"

#include "BVDB.h"
#include "BrevaneQuery.h"
#include "BrevaneTclInterp.h"
#include "CallerContext.h"
#include "DataTable.h"
#include "LogFile.h"
#include "PreparationTrials.h"
#include "ReadCache.h"
#include "ReaderPool.h"
#include "RightsOverride.h"
#include "StringArrayEx.h"
#include "SyncServices.h"
#include "platform/Settings.h"
#include "platform/ThreadId.h"

#include <unistd.h>

#include <algorithm>

namespace {

// Repeats a database thread's entry after an exception left its message loop, so the database is
// reopened and served anew; a normal stop ends it.
int DatabaseThreadEntry(CThread* thread)
{
    int exitCode = CThread::ThreadProc(thread);
    while (exitCode != 0 && !thread->IsStopRequested()) {
        // Not in a tight loop when the thread cannot get going at all.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        exitCode = CThread::ThreadProc(thread);
    }
    GetLogFile().Log(LOG_THREADS, "Exiting DB thread\n");
    return 0;
}

// Messages being served on this thread: more than one when the thread sent itself a request from
// inside another (a script or procedure called from SQL).
thread_local int t_requestDepth = 0;

constexpr int64_t kDefaultRequestSeconds = 300;

const char* const kServerUser = "System";

// Whether every statement of the texts only reads; a text that does not prepare counts as a
// write (the master reports its error).
bool StatementsOnlyRead(CBVDB& conn, const std::vector<std::string>& texts)
{
    sqlite3* handle = conn.GetHandle();
    for (const std::string& text : texts) {
        for (const char* at = text.c_str(); *at;) {
            sqlite3_stmt* statement = nullptr;
            const char* rest = nullptr;
            conn.SetPreparing(at);
            const int rc = sqlite3_prepare_v2(handle, at, -1, &statement, &rest);
            conn.SetPreparing({});
            const bool reads = rc == SQLITE_OK && (!statement || sqlite3_stmt_readonly(statement));
            sqlite3_finalize(statement);
            if (!reads) return false;
            if (!rest || rest == at) break;
            at = rest;
        }
    }
    return true;
}

// A console caller without the administer right sends statement texts of at most
// "SqlMaxStatementBytes" each (SQLite holds each of its statements to the bound too, on every
// path): a longer one is refused before it is copied, offered or parsed.
bool TextTooLong(const std::string& text, int64_t rightsMask)
{
    return ServesConsoleCaller() && (rightsMask & kRightAdminister) == 0 &&
           static_cast<int64_t>(text.size()) > CBVDB::CallerMaxStatementBytes();
}

bool TextsTooLong(const std::vector<std::string>& texts, int64_t rightsMask)
{
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& text) { return TextTooLong(text, rightsMask); });
}

int RefuseLongTexts(std::string* errorText)
{
    if (errorText) *errorText = CBVDB::StatementTooLong(CBVDB::CallerMaxStatementBytes());
    return SQLITE_TOOBIG;
}

}  // namespace

RequestDeadline CallerRequestDeadline()
{
    if (!ServesConsoleCaller()) return {};
    const int64_t seconds = GetSettingInt("SqlRequestTimeLimit", kDefaultRequestSeconds);
    if (seconds <= 0) return {};
    return std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
}

CDBThread::RequestScope::RequestScope(CDBThread& thread) : m_thread(thread)
{
    CBVDB* conn = thread.Connection();
    if (t_requestDepth++ > 0 && conn) {
        m_outer = conn;
        m_userName = conn->GetUserName();
        m_rightsMask = conn->GetRightsMask();
        m_replicable = conn->IsReplicable();
        m_deadline = conn->GetDeadline();
        m_maxResultBytes = conn->GetMaxResultBytes();
        m_servesCaller = conn->ServesCaller();
    }
    if (!conn) return;
    conn->SetUserName(kServerUser);
    conn->SetRightsMask(kAllRights);
    conn->SetServesCaller(false);
    if (!m_outer) {
        conn->SetDeadline({});
        conn->SetTurn({}, nullptr);
        conn->ApplyLimits();
    }
}

CDBThread::RequestScope::~RequestScope()
{
    --t_requestDepth;
    if (m_outer) {
        m_outer->SetUserName(m_userName);
        m_outer->SetRightsMask(m_rightsMask);
        m_outer->SetReplicable(m_replicable);
        m_outer->SetDeadline(m_deadline);
        m_outer->SetMaxResultBytes(m_maxResultBytes);
        m_outer->SetServesCaller(m_servesCaller);
        return;
    }
    // The request may have closed the connection: look again.
    CBVDB* conn = m_thread.Connection();
    if (!conn) return;
    // Nothing interrupts the server's own rollback.
    conn->SetDeadline({});
    conn->SetServesCaller(false);
    conn->SetTurn({}, nullptr);
    conn->SetBusyTimeout(CSqlConn::kBusyTimeoutMs);
    m_thread.CloseLeftTransaction();
    conn->SetUserName("");
    conn->SetRightsMask(0);
    conn->SetReplicable(false);
}

int QueryRetryMs(uint32_t timeSlice)
{
    // A query without slices met a lock: one default slice, not "slice less one" wrapped round.
    if (timeSlice == 0) return CSqlQuery::kSliceMs;
    return std::max(1, static_cast<int>(timeSlice) - 1);
}

CDBThread::CDBThread() : CDBThread(false) {}

CDBThread::CDBThread(bool history)
    : m_history(history), m_readers(std::make_unique<CReaderPool>()), m_readCache(std::make_unique<CReadCache>()),
      m_trials(std::make_unique<CPreparationTrials>())
{
}

CDBThread::~CDBThread() { Stop(0); }

bool CDBThread::StartThread()
{
    GetLogFile().Log(LOG_THREADS, "Starting DB thread\n");
    CThread::StartThread(&DatabaseThreadEntry, true);
    return GetWindow() != nullptr;
}

int CDBThread::Send(UINT message, WPARAM wParam, LPARAM lParam)
{
    const std::optional<LRESULT> result = SendMessage(message, wParam, lParam);
    // A thread that no longer serves answers like a missing connection.
    return result ? static_cast<int>(*result) : -1;
}

CWriterTurns::Claim CDBThread::ClaimWriter(int64_t rightsMask)
{
    // The thread's own requests from inside another run at once. A partner server's change waits
    // among the callers' requests, but has no turn of its own.
    const bool counted = GetCurrentCaller() != nullptr && GetThreadId() != CurrentThreadId();
    return CWriterTurns::Claim(m_turns, counted,
                               counted && ServesConsoleCaller() && (rightsMask & kRightAdminister) == 0);
}

int CDBThread::SendUntilDone(UINT message, LPARAM record, bool partnerChange, const std::function<void()>& beforeRetry)
{
    // Sent by the thread itself from inside a running statement, a statement list or save that
    // is busy stays busy: only a paused fetch moves on when it is sent again.
    const bool repeat = message == WM_SQL_EXECUTE || GetThreadId() != CurrentThreadId();
    // A partner's change waits for another connection's lock in short tries, as long in all as
    // one try of any other request: whoever waits on it hears after the first.
    std::optional<std::chrono::steady_clock::time_point> heldEnd;
    int rc = Send(message, 0, record);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (rc == SQLITE_BUSY_TIMEOUT && partnerChange && repeat && !heldEnd)
            heldEnd = now + std::chrono::milliseconds(CSqlConn::kBusyTimeoutMs - kPartnerBusyWaitMs);
        if (rc == SQLITE_BUSY && repeat && beforeRetry)
            beforeRetry();
        else if (rc == SQLITE_BUSY_TIMEOUT && heldEnd && now < *heldEnd)
            NoteCallerHeld();
        else
            return rc;
        rc = Send(message, 0, record);
    }
}

void CDBThread::Publish()
{
    if (HasConnection()) NotifyChange();
    // A console's write, never one the server or a partner server makes, keeps pace with the slaves.
    if (GetCurrentSession()) GetSyncServices()->KeepPace();
}

void CDBThread::ReplicateHere(const std::function<void()>* replicate, bool replicable)
{
    if (replicate && replicable) (*replicate)();
}

bool CDBThread::ShouldOffer(bool master, int forward) const
{
    return (!master && (forward & kForwardToMaster)) || (forward & kForwardAlways);
}

bool CDBThread::ShouldOfferStatements(bool master, int forward, const std::vector<std::string>& texts,
                                      int64_t rightsMask)
{
    if (!ShouldOffer(master, forward)) return false;
    return (forward & kForwardAlways) || !OnlyReads(texts, rightsMask);
}

bool CDBThread::OnlyReads(const std::vector<std::string>& texts, int64_t rightsMask)
{
    // The writer prepares the texts to tell: ones too slow to prepare go on to the partner, which
    // refuses them.
    if (std::string error; TrialForWriter(texts, rightsMask, error) != SQLITE_OK) return false;
    // A caller's texts are prepared as the caller, under its bounds and time.
    ReadOnlyCheck check{rightsMask, ServesConsoleCaller(), CallerRequestDeadline()};
    return Send(WM_DB_READ_ONLY, reinterpret_cast<WPARAM>(&texts), reinterpret_cast<LPARAM>(&check)) == 1;
}

bool CDBThread::HasConnection()
{
    std::lock_guard lock(m_connGuard);
    return m_conn != nullptr;
}

void CDBThread::DeferChangeNotify(bool end)
{
    std::lock_guard lock(m_connGuard);
    if (m_conn) static_cast<CBVDB&>(*m_conn).DeferChangeNotify(end);
}

void CDBThread::NotifyChange()
{
    std::lock_guard lock(m_connGuard);
    if (m_conn) static_cast<CBVDB&>(*m_conn).NotifyChange();
}

int CDBThread::ExecuteQuery(CSqlQuery& query, CDataTable* table, bool inTransaction)
{
    if (auto* serverQuery = dynamic_cast<CBrevaneQuery*>(&query))
        return Execute(*serverQuery, table, inTransaction ? kExecuteInTransaction : 0);
    return CSqlServerThread::ExecuteQuery(query, table, inTransaction);
}

namespace {

int ForwardFlags(const CBrevaneQuery& query)
{
    return (query.ForwardToMaster ? kForwardToMaster : 0) | (query.ForwardAlways ? kForwardAlways : 0);
}

}  // namespace

bool CDBThread::OffersToPartner(const CBrevaneQuery& query)
{
    return ShouldOfferQuery(GetSyncServices()->IsMaster(), query);
}

bool CDBThread::ShouldOfferQuery(bool master, const CBrevaneQuery& query)
{
    // The text is copied for the read-only check only when the answer depends on it.
    const int forward = ForwardFlags(query);
    return ShouldOffer(master, forward) && ShouldOfferStatements(master, forward, {query.GetSql()}, query.RightsMask);
}

int CDBThread::Execute(CBrevaneQuery& query, CDataTable* result, int flags, const CommitHook* commitWith)
{
    if (TextTooLong(query.GetSql(), query.RightsMask)) {
        query.SetErrorText(CBVDB::StatementTooLong(CBVDB::CallerMaxStatementBytes()));
        if (result) *result = CDataTable();
        return SQLITE_TOOBIG;
    }
    const std::shared_ptr<CSyncServices> sync = GetSyncServices();
    const bool inTransaction = (flags & kExecuteInTransaction) != 0;
    // Taken once: a write this server takes on as master is replicated (and kept for a later
    // master) even when an election makes it a slave before the write has run.
    const bool master = sync->IsMaster();
    if (ShouldOfferQuery(master, query)) {
        const int64_t answer =
            m_history ? sync->SubmitHistoryQuery(query, result, query.UserName, query.RightsMask, inTransaction)
                      : sync->SubmitQuery(query, result, query.UserName, query.RightsMask, inTransaction);
        if (answer >= 0) return static_cast<int>(answer);
    }
    if (!inTransaction)
        if (const std::optional<int> rc = ReadBeside(query, result)) return *rc;

    const std::function<void()> replicate = [&] {
        if (!master && !sync->IsMaster()) return;
        if (m_history)
            sync->ReplicateHistoryQuery(query, query.UserName, query.RightsMask, inTransaction);
        else
            sync->ReplicateQuery(query, query.UserName, query.RightsMask, inTransaction);
    };
    DBQueryRequest request;
    request.query = &query;
    request.result = result;
    request.useTransaction = inTransaction;
    request.commitWith = commitWith;
    request.rightsMask = query.RightsMask;
    request.userName = query.UserName;
    request.deadline = CallerRequestDeadline();
    request.fromCaller = ServesConsoleCaller();
    // Tried again only inside a transaction, where a try that met the lock left nothing written.
    request.partnerChange = ServesPartnerChange() && (inTransaction || commitWith);
    if (query.Replicate) request.replicate = &replicate;
    if (std::string error; const int trial = TrialForWriter({query.GetSql()}, query.RightsMask, error)) {
        query.SetErrorText(error);
        if (result) *result = CDataTable();
        return trial;
    }
    const CWriterTurns::Claim claim = ClaimWriter(query.RightsMask);
    const int rc = SendUntilDone(WM_SQL_EXECUTE, reinterpret_cast<LPARAM>(&request), request.partnerChange, [&] {
        if (!m_history) GetLogFile().Log(LOG_DATABASE, "SQL BUSY returned for '%s'\n", query.GetSql().c_str());
        Sleep(QueryRetryMs(query.GetTimeSlice()));
    });
    if (request.changes != 0) Publish();
    if (rc != SQLITE_OK && !m_history)
        GetLogFile().Log(LOG_DATABASE, "SQL DB error %d (%s)\n", rc, query.GetSql().c_str());
    return rc;
}

int CDBThread::ExecuteQueries(const CStringArrayEx& statements, const CSqlVariableArray* variables,
                              CDataTable* result, const std::string& userName, int64_t rightsMask, int forward,
                              const CommitHook* commitWith, std::string* errorText)
{
    if (TextsTooLong(statements, rightsMask)) return RefuseLongTexts(errorText);
    const std::shared_ptr<CSyncServices> sync = GetSyncServices();
    const bool master = sync->IsMaster();
    if (ShouldOfferStatements(master, forward, statements, rightsMask)) {
        const int64_t answer = m_history
                                   ? sync->SubmitHistoryQueries(statements, variables, result, userName, rightsMask)
                                   : sync->SubmitQueries(statements, variables, result, userName, rightsMask);
        if (answer >= 0) return static_cast<int>(answer);
    }

    const std::function<void()> replicate = [&] {
        if (!master && !sync->IsMaster()) return;
        if (m_history)
            sync->ReplicateHistoryQueries(statements, variables, userName, rightsMask);
        else
            sync->ReplicateQueries(statements, variables, userName, rightsMask);
    };
    DBQueriesRequest request;
    request.statements = &statements;
    request.variables = variables;
    request.result = result;
    request.rightsMask = rightsMask;
    request.userName = userName;
    request.deadline = CallerRequestDeadline();
    request.fromCaller = ServesConsoleCaller();
    request.partnerChange = ServesPartnerChange();
    request.replicate = &replicate;
    request.commitWith = commitWith;
    if (std::string error; const int trial = TrialForWriter(statements, rightsMask, error)) return trial;
    const CWriterTurns::Claim claim = ClaimWriter(rightsMask);
    // Answered 5 while another query's fetch holds the transaction: give it time to finish.
    const int rc = SendUntilDone(WM_SQL_BATCH, reinterpret_cast<LPARAM>(&request), request.partnerChange, [this] { Sleep(kBusyRetryMs); });
    if (errorText) *errorText = request.errorText;
    if (request.changes != 0) Publish();
    if (rc != SQLITE_OK && !m_history) GetLogFile().Log(LOG_DATABASE, "SQL DB error %d\n", rc);
    return rc;
}

int CDBThread::ExecuteMultipleQueries(const CStringArrayEx& statements, const DataTableList* results,
                                      const std::string& userName, int64_t rightsMask, int forward,
                                      const CommitHook* commitWith, std::string* errorText)
{
    if (TextsTooLong(statements, rightsMask)) return RefuseLongTexts(errorText);
    const std::shared_ptr<CSyncServices> sync = GetSyncServices();
    const bool master = sync->IsMaster();
    if (ShouldOfferStatements(master, forward, statements, rightsMask)) {
        const int64_t answer = m_history ? sync->SubmitMultipleHistoryQueries(statements, results, userName, rightsMask)
                                         : sync->SubmitMultipleQueries(statements, results, userName, rightsMask);
        if (answer >= 0) return static_cast<int>(answer);
    }

    const std::function<void()> replicate = [&] {
        if (!master && !sync->IsMaster()) return;
        if (m_history)
            sync->ReplicateMultipleHistoryQueries(statements, userName, rightsMask);
        else
            sync->ReplicateMultipleQueries(statements, userName, rightsMask);
    };
    DBQueriesRequest request;
    request.statements = &statements;
    request.results = results;
    request.rightsMask = rightsMask;
    request.userName = userName;
    request.deadline = CallerRequestDeadline();
    request.fromCaller = ServesConsoleCaller();
    // Tried again only when its statements share one transaction.
    request.partnerChange = ServesPartnerChange() && commitWith;
    request.replicate = &replicate;
    request.commitWith = commitWith;
    if (std::string error; const int trial = TrialForWriter(statements, rightsMask, error)) return trial;
    const CWriterTurns::Claim claim = ClaimWriter(rightsMask);
    // Any other multiple request runs once: its statements are independent, and what went in stays.
    const int rc = request.partnerChange
                       ? SendUntilDone(WM_DB_MULTIPLE, reinterpret_cast<LPARAM>(&request), true, {})
                       : Send(WM_DB_MULTIPLE, 0, reinterpret_cast<LPARAM>(&request));
    if (errorText) *errorText = request.errorText;
    if (request.changes != 0) Publish();
    if (rc != SQLITE_OK && !m_history) GetLogFile().Log(LOG_DATABASE, "SQL DB error %d\n", rc);
    return rc;
}

int CDBThread::SaveDataTableChanges(CDataTable& table, const std::string& tableName, bool insertKeys,
                                    const std::string& userName, int64_t rightsMask, int forward)
{
    // The partner calls know table saves of the configuration database only.
    const std::shared_ptr<CSyncServices> sync = GetSyncServices();
    const bool master = sync->IsMaster();
    if (!m_history && ShouldOffer(master, forward)) {
        const int64_t answer = sync->SubmitSaveTable(table, tableName, insertKeys, userName, rightsMask);
        if (answer >= 0) return static_cast<int>(answer);
    }

    const std::function<void()> replicate = [&] {
        if (master || sync->IsMaster()) sync->ReplicateSaveTable(table, tableName, insertKeys, userName, rightsMask);
    };
    DBSaveTableRequest request;
    request.table = &table;
    request.tableName = tableName;
    request.insertKeys = insertKeys;
    request.rightsMask = rightsMask;
    request.userName = userName;
    request.deadline = CallerRequestDeadline();
    request.fromCaller = ServesConsoleCaller();
    request.partnerChange = ServesPartnerChange();
    if (!m_history) request.replicate = &replicate;
    const CWriterTurns::Claim claim = ClaimWriter(rightsMask);
    const int rc = SendUntilDone(WM_SQL_SAVE_TABLE, reinterpret_cast<LPARAM>(&request), request.partnerChange, [this] {
        GetLogFile().Log(LOG_DATABASE, "SQL BUSY returned for SaveDataTableChanges()\n");
        Sleep(kBusyRetryMs);
    });
    // Notified whether or not anything changed.
    Publish();
    return rc;
}

int CDBThread::ExecuteQueriesAsSystem(const CStringArrayEx& statements, CDataTable* result, int forward)
{
    return ExecuteQueries(statements, nullptr, result, "System", kAllRights, forward);
}

int CDBThread::EvalTclScript(const std::string& script, int64_t rightsMask, const std::string& userName,
                             CDataTable* result, int forward)
{
    const std::shared_ptr<CSyncServices> sync = GetSyncServices();
    if (ShouldOffer(sync->IsMaster(), forward)) {
        const int64_t answer = sync->SubmitTcl(script, result, userName, rightsMask);
        if (answer >= 0) return static_cast<int>(answer);
    }
    CBrevaneTclInterp tcl(*this);
    tcl.SetUser(userName, rightsMask);
    tcl.RunScript(script, result);
    return 0;
}

int CDBThread::GetTriggerData(CDataTable& table)
{
    return Send(WM_DB_TRIGGER_DATA, reinterpret_cast<WPARAM>(&table), 0);
}

int CDBThread::RestoreDatabase(const std::string& fileName, int64_t rightsMask)
{
    return Send(WM_DB_RESTORE, reinterpret_cast<WPARAM>(&fileName), static_cast<LPARAM>(rightsMask));
}

int CDBThread::PrepareCopy(const std::string& fileName, std::string& path)
{
    return CBVDB::PrepareCopy(GetDatabaseFile(), fileName, path);
}

int CDBThread::InstallCopy(const std::string& path, int64_t rightsMask, const std::string& keepAs, int& keptResult)
{
    DBInstallCopyRequest request;
    request.path = path;
    request.rightsMask = rightsMask;
    request.keepAs = keepAs;
    const int rc = Send(WM_DB_INSTALL_COPY, 0, reinterpret_cast<LPARAM>(&request));
    keptResult = request.keptResult;
    return rc;
}

bool CDBThread::IsNewDatabase() { return Send(WM_DB_IS_NEW, 0, 0) != 0; }

int CDBThread::BackupSlice(DBBackupRequest& request)
{
    return Send(WM_DB_BACKUP, 0, reinterpret_cast<LPARAM>(&request));
}

int CDBThread::OnBackup(DBBackupRequest& request)
{
    CBVDB* conn = Connection();
    if (!request.backup && !request.finish) {
        if (!conn || !conn->GetHandle()) return SQLITE_ERROR;
        request.backup = sqlite3_backup_init(request.destination, "main", conn->GetHandle(), "main");
        if (!request.backup) return sqlite3_errcode(request.destination);
    }
    if (request.finish) {
        const int rc = request.backup ? sqlite3_backup_finish(request.backup) : SQLITE_OK;
        request.backup = nullptr;
        return rc;
    }
    const int rc = sqlite3_backup_step(request.backup, request.pages);
    if (rc != SQLITE_DONE || !request.onCopied) return rc;
    // The copy ends here, in this turn: no change of a later turn is in it.
    const int finished = sqlite3_backup_finish(request.backup);
    request.backup = nullptr;
    if (finished != SQLITE_OK) return finished;
    (*request.onCopied)();
    return SQLITE_DONE;
}

bool CDBThread::IsReplicatedTable(const std::string& tableName)
{
    // A thread that does not answer knows no replicated table.
    return Send(WM_DB_TABLE_CHECK, reinterpret_cast<WPARAM>(&tableName), 0) == 1;
}

LRESULT CDBThread::WndProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result;
    {
        const RequestScope scope(*this);
        result = Serve(message, wParam, lParam);
    }
    const bool inTransaction = HoldsTransaction();
    m_readers->SetWriterInTransaction(inTransaction);
    // What the outermost request committed is seen by the next cached read.
    if (message == WM_DB_RESTORE) m_readCache->Invalidate();
    if (t_requestDepth == 0 && !inTransaction) m_readCache->Publish();
    return result;
}

namespace {

// wParam the work of RunInOneTransaction.
constexpr UINT WM_DB_IN_ONE_TRANSACTION = WM_USER + 170;

}  // namespace

int CDBThread::RunInOneTransaction(const std::function<void()>& work)
{
    return Send(WM_DB_IN_ONE_TRANSACTION, reinterpret_cast<WPARAM>(&work), 0);
}

LRESULT CDBThread::Serve(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DB_IN_ONE_TRANSACTION: {
        CBVDB* conn = Connection();
        if (!conn) return -1;
        conn->DeferChangeNotify(false);
        conn->BeginTransaction();
        try {
            (*reinterpret_cast<const std::function<void()>*>(wParam))();
        } catch (const std::exception& error) {
            GetLogFile().Log(LOG_DATABASE, "Writes in one transaction: %s\n", error.what());
        }
        const int rc = conn->CommitTransaction();
        conn->DeferChangeNotify(true);
        return rc;
    }
    case WM_SQL_EXECUTE:
        if (RequestKind(lParam) == kCallerRequest) return OnQuery(*reinterpret_cast<DBQueryRequest*>(lParam));
        break;
    case WM_SQL_SAVE_TABLE:
        if (RequestKind(lParam) == kCallerRequest) return OnSaveTable(*reinterpret_cast<DBSaveTableRequest*>(lParam));
        break;
    case WM_SQL_BATCH:
        if (RequestKind(lParam) == kCallerRequest) return OnQueries(*reinterpret_cast<DBQueriesRequest*>(lParam));
        break;
    case WM_DB_MULTIPLE: return OnMultiple(*reinterpret_cast<DBQueriesRequest*>(lParam));
    case WM_DB_TRIGGER_DATA: {
        CBVDB* conn = Connection();
        return conn ? conn->FetchTriggerData(*reinterpret_cast<CDataTable*>(wParam)) : -1;
    }
    case WM_DB_RESTORE: {
        CBVDB* conn = Connection();
        return conn ? conn->RestoreDatabase(*reinterpret_cast<const std::string*>(wParam), lParam) : -1;
    }
    case WM_DB_INSTALL_COPY: {
        CBVDB* conn = Connection();
        if (!conn) return -1;
        const int rc = conn->InstallCopy(*reinterpret_cast<DBInstallCopyRequest*>(lParam));
        m_readCache->Invalidate();
        return rc;
    }
    case WM_DB_IS_NEW: {
        CBVDB* conn = Connection();
        return conn ? static_cast<LRESULT>(conn->IsNew()) : -1;
    }
    case WM_DB_BACKUP: return OnBackup(*reinterpret_cast<DBBackupRequest*>(lParam));
    case WM_DB_READ_ONLY: {
        CBVDB* conn = Connection();
        if (!conn || !conn->GetHandle()) return 0;
        if (const auto* check = reinterpret_cast<const ReadOnlyCheck*>(lParam)) {
            conn->SetRightsMask(check->rightsMask);
            conn->SetServesCaller(check->fromCaller);
            conn->SetDeadline(check->deadline);
        }
        return StatementsOnlyRead(*conn, *reinterpret_cast<const std::vector<std::string>*>(wParam)) ? 1 : 0;
    }
    case WM_DB_TABLE_CHECK: {
        CBVDB* conn = Connection();
        return conn && conn->IsReplicatedTable(*reinterpret_cast<const std::string*>(wParam)) ? 1 : 0;
    }
    default: break;
    }
    return CSqlServerThread::WndProc(message, wParam, lParam);
}

CBVDB* CDBThread::Connection() { return static_cast<CBVDB*>(m_conn.get()); }

int CDBThread::TotalChanges() { return m_conn ? m_conn->GetTotalChanges() : 0; }

void CDBThread::TakeCaller(const std::string& userName, int64_t rightsMask, RequestDeadline deadline, bool fromCaller,
                           bool partnerChange, RequestDeadline& turnEnd)
{
    CBVDB* conn = Connection();
    if (!conn) return;
    if (partnerChange && t_requestDepth == 1) conn->SetBusyTimeout(kPartnerBusyWaitMs);
    // A request from inside another runs in the outer one's turn.
    if (fromCaller && (rightsMask & kRightAdminister) == 0 && t_requestDepth == 1) {
        if (turnEnd == RequestDeadline{})
            turnEnd = std::chrono::steady_clock::now() + std::chrono::seconds(CWriterTurns::kTurnSeconds);
        conn->SetTurn(turnEnd, &m_turns.Requests());
    }
    if (fromCaller) conn->SetMaxResultBytes(conn->GetCallerMaxResultBytes());
    conn->SetServesCaller(fromCaller);
    conn->SetRightsMask(rightsMask);
    conn->SetUserName(userName);
    conn->SetReplicable(true);
    const RequestDeadline earlier = conn->GetDeadline();
    if (deadline != RequestDeadline{} && (earlier == RequestDeadline{} || deadline < earlier)) conn->SetDeadline(deadline);
}

void CDBThread::CloseLeftTransaction()
{
    CBVDB* conn = Connection();
    if (!conn || !conn->GetHandle() || sqlite3_get_autocommit(conn->GetHandle()) || conn->GetTransactionCount() > 0)
        return;
    GetLogFile().Log(LOG_DATABASE, "A request left a transaction open: rolled back\n");
    conn->RunStatement("Rollback transaction");
}

namespace {

// The request's hook on the connection for the length of one request.
class CCommitHookScope
{
public:
    CCommitHookScope(CBVDB* conn, const CommitHook* hook) : m_conn(hook ? conn : nullptr)
    {
        if (!m_conn) return;
        m_conn->SetBeforeCommit([this, conn, hook] {
            const bool replicable = conn->IsReplicable();
            const RightsOverride serverRights(*conn, kAllRights);
            const int rc = (*hook)(*conn);
            conn->SetReplicable(replicable);
            m_refused = rc != SQLITE_OK;
            return rc;
        });
    }
    ~CCommitHookScope()
    {
        if (m_conn) m_conn->SetBeforeCommit(nullptr);
    }
    CCommitHookScope(const CCommitHookScope&) = delete;
    CCommitHookScope& operator=(const CCommitHookScope&) = delete;

    // The hook failed: the request's changes were rolled back with it and go to no partner.
    bool Refused() const { return m_refused; }

private:
    CBVDB* m_conn;
    bool m_refused = false;
};

}  // namespace

int CDBThread::OnQuery(DBQueryRequest& request)
{
    CBrevaneQuery& query = *request.query;
    TakeCaller(request.userName, request.rightsMask, request.deadline, request.fromCaller,
               request.partnerChange, request.turnEnd);
    // The authorizer clears the mark for every statement it prepares that touches a table that is
    // not replicated. A kept statement is not prepared again: it brings the mark of its own
    // preparation; a resumed fetch brings the mark its earlier slices gathered.
    const bool bounded = request.fromCaller && (request.rightsMask & kRightAdminister) == 0;
    if (CBVDB* conn = Connection())
        conn->SetReplicable(query.IsResuming() ? query.Replicable : query.KeptStatementFor(request.rightsMask, bounded));
    const CCommitHookScope hook(Connection(), request.commitWith);
    CSqlExecuteRequest plain;
    plain.query = &query;
    plain.table = request.result;
    plain.inTransaction = request.useTransaction || request.commitWith != nullptr;
    const auto rc = static_cast<int>(CSqlServerThread::WndProc(WM_SQL_EXECUTE, 0, reinterpret_cast<LPARAM>(&plain)));
    if (plain.changed != 0) ++request.changes;
    CBVDB* conn = Connection();
    query.Replicable = conn && conn->IsReplicable();
    // A fetch in slices replicates once, when its last slice ran.
    if (rc == SQLITE_BUSY) return rc;
    query.KeepStatement(query.Replicable);
    if (request.changes != 0 && !hook.Refused()) ReplicateHere(request.replicate, query.Replicable);
    return rc;
}

int CDBThread::OnSaveTable(DBSaveTableRequest& request)
{
    TakeCaller(request.userName, request.rightsMask, request.deadline, request.fromCaller,
               request.partnerChange, request.turnEnd);
    CSqlSaveRequest plain;
    plain.table = request.table;
    plain.tableName = request.tableName;
    plain.insertKeys = request.insertKeys;
    const auto rc = static_cast<int>(CSqlServerThread::WndProc(WM_SQL_SAVE_TABLE, 0, reinterpret_cast<LPARAM>(&plain)));
    if (rc != SQLITE_BUSY) {
        CBVDB* conn = Connection();
        ReplicateHere(request.replicate, conn && conn->IsReplicable());
    }
    return rc;
}

int CDBThread::OnQueries(DBQueriesRequest& request)
{
    const int before = TotalChanges();
    TakeCaller(request.userName, request.rightsMask, request.deadline, request.fromCaller,
               request.partnerChange, request.turnEnd);
    const CCommitHookScope hook(Connection(), request.commitWith);
    CSqlBatchRequest plain;
    plain.statements = request.statements;
    plain.variables = request.variables;
    plain.table = request.result;
    plain.errorText = &request.errorText;
    const auto rc = static_cast<int>(CSqlServerThread::WndProc(WM_SQL_BATCH, 0, reinterpret_cast<LPARAM>(&plain)));
    if (rc != SQLITE_BUSY) {
        CBVDB* conn = Connection();
        if (TotalChanges() != before) ++request.changes;
        if (request.changes != 0 && !hook.Refused()) ReplicateHere(request.replicate, conn && conn->IsReplicable());
    }
    return rc;
}

int CDBThread::OnMultiple(DBQueriesRequest& request)
{
    CBVDB* conn = Connection();
    if (!conn) return 0;
    const int before = TotalChanges();
    TakeCaller(request.userName, request.rightsMask, request.deadline, request.fromCaller,
               request.partnerChange, request.turnEnd);
    const CCommitHookScope hook(conn, request.commitWith);
    if (request.commitWith) conn->BeginTransaction(false);
    // A try again says only what this try met.
    request.errorText.clear();
    int firstFailure = SQLITE_OK;
    // The caller's limit holds for the answer of all the statements together.
    const int64_t budget = conn->GetMaxResultBytes();
    int64_t used = 0;
    const CStringArrayEx& statements = *request.statements;
    const auto tableOf = [&](size_t i) {
        return request.results && i < request.results->size() ? (*request.results)[i] : nullptr;
    };
    // The answers of the first `count` statements, and their memory, go back at once.
    const auto dropResults = [&](size_t count) {
        for (size_t i = 0; i < count; ++i)
            if (CDataTable* table = tableOf(i)) *table = CDataTable();
    };
    for (size_t i = 0; i < statements.size(); ++i) {
        CSqlQuery query;
        query.SetSql(statements[i]);
        if (budget > 0) conn->SetMaxResultBytes(std::max<int64_t>(1, budget - used));
        const int rc = RunQuery(query, tableOf(i));
        used += query.GetResultBytes();
        // A partner's change that met the lock wrote nothing yet (the lock comes with the first
        // write and stays to the end): it is undone and its sender tries it again whole.
        if (rc == SQLITE_BUSY_TIMEOUT && request.partnerChange) {
            conn->RollbackTransaction();
            if (budget > 0) conn->SetMaxResultBytes(budget);
            dropResults(i + 1);
            request.errorText = query.GetErrorText();
            return rc;
        }
        // The statements are independent: the rest still run, and the caller learns of the first failure.
        if (rc != SQLITE_OK && firstFailure == SQLITE_OK) {
            firstFailure = rc;
            request.errorText = query.GetErrorText();
        }
    }
    if (request.commitWith)
        if (const int commit = conn->CommitTransaction(); commit != SQLITE_OK && firstFailure == SQLITE_OK) {
            firstFailure = commit;
            request.errorText = conn->GetErrorText();
        }
    if (budget > 0) {
        conn->SetMaxResultBytes(budget);
        if (used > budget) {
            // Past the limit the answer is nothing at all.
            dropResults(statements.size());
            firstFailure = SQLITE_TOOBIG;
            request.errorText = "the result is larger than " + std::to_string(budget) + " bytes";
        }
    }
    request.changes = TotalChanges() != before ? 1 : 0;
    if (request.changes != 0 && !hook.Refused()) ReplicateHere(request.replicate, conn->IsReplicable());
    return firstFailure;
}

std::unique_ptr<CBVDB> CDBThread::CreateConnection() { return std::make_unique<CBVDB>(); }

int CDBThread::OpenDatabase()
{
    std::unique_ptr<CBVDB> conn = CreateConnection();
    conn->SetFileName(GetDatabaseFile());
    const int rc = conn->Open();
    // A file of a newer schema is left as it is: no WAL, no readers.
    if (rc == 0) {
        m_readers->Start(*conn, [this] { return CreateConnection(); });
        m_trials->Start(conn->GetFileName(), [this] { return CreateConnection(); });
    }
    conn->ObserveChanges(m_readCache.get());
    m_readCache->Invalidate();
    m_openResult.store(rc);
    std::lock_guard lock(m_connGuard);
    m_conn = std::move(conn);
    return rc;
}

int CDBThread::CloseDatabase()
{
    m_readers->Close();
    m_trials->Close();
    m_readCache->Invalidate();
    if (CBVDB* conn = Connection()) conn->Close();
    std::lock_guard lock(m_connGuard);
    return CSqlServerThread::CloseDatabase();
}
