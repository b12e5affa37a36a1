/*
 * Runs all work on one SQLite connection on the thread that owns it. The public methods pack their
 * arguments into a request on the caller's stack, send its address as a message and wait; WndProc
 * unpacks it on the thread and answers with a result code. SQLITE_BUSY makes SendUntilDone send
 * the same request again, which is how a paused fetch moves on. ThreadFunction opens the database
 * before serving messages and closes it afterwards; a close is retried until it succeeds or its
 * timeout has passed.
 */
#include "SqlServerThread.h"

#include "ConstructSql.h"
#include "DataTable.h"
#include "SqlThreadedQuery.h"

#include <unistd.h>

CSqlServerThread::CSqlServerThread() : CThread(false) {}

CSqlServerThread::~CSqlServerThread() { Stop(0); }

int CSqlServerThread::SendUntilDone(UINT message, LPARAM lParam, int pauseMs)
{
    // A request of the thread itself runs inline, inside whatever statement of the thread is
    // running (a script or procedure called from SQL): what makes a batch, save, begin or commit
    // busy then never ends, so only a paused fetch, which moves on with each try, is repeated.
    const bool repeat = message == WM_SQL_EXECUTE || GetThreadId() != gettid();
    for (;;) {
        const std::optional<LRESULT> result = SendMessage(message, 0, lParam);
        // No answer must end the loop: it is reported as -1, which keeps it apart from SQLite's
        // own codes.
        if (!result) return -1;
        // When `repeat` is false the caller gets the 5 itself, for example from a batch that the
        // thread sends to itself.
        if (*result != SQLITE_BUSY || !repeat) return static_cast<int>(*result);
        if (pauseMs > 0) Sleep(pauseMs);
    }
}

int CSqlServerThread::ExecuteQuery(CSqlQuery& query, CDataTable* table, bool inTransaction)
{
    CSqlExecuteRequest request;
    request.query = &query;
    request.table = table;
    request.inTransaction = inTransaction;
    // A paused fetch comes back one slice later; a query without slices that met a lock waits a
    // little before it tries again.
    const uint32_t slice = query.GetTimeSlice();
    // A slice of 10 ms gives a pause of 9 and a slice of 1 gives 0, which sends again without
    // sleeping; without slices the pause is kSliceMs, 10 ms.
    const int pause = slice == 0 ? CSqlQuery::kSliceMs : static_cast<int>(slice - 1);
    return SendUntilDone(WM_SQL_EXECUTE, reinterpret_cast<LPARAM>(&request), pause);
}

int CSqlServerThread::SaveTable(CDataTable& table, const std::string& tableName, bool insertKeys)
{
    CSqlSaveRequest request;
    request.table = &table;
    request.tableName = tableName;
    request.insertKeys = insertKeys;
    return SendUntilDone(WM_SQL_SAVE_TABLE, reinterpret_cast<LPARAM>(&request), 0);
}

int CSqlServerThread::ExecuteBatch(const CStringArrayEx& statements, const CSqlVariableArray* variables)
{
    CSqlBatchRequest request;
    request.statements = &statements;
    request.variables = variables;
    return SendUntilDone(WM_SQL_BATCH, reinterpret_cast<LPARAM>(&request), 0);
}

// Sends once and passes the query in wParam, unlike the requests above. The answer is returned as
// it is, 5 included.
int CSqlServerThread::FinalizeQuery(CSqlQuery& query)
{
    const std::optional<LRESULT> result = SendMessage(WM_SQL_FINALIZE, reinterpret_cast<WPARAM>(&query), 0);
    return result ? static_cast<int>(*result) : -1;
}

int CSqlServerThread::BeginTransaction() { return SendUntilDone(WM_SQL_BEGIN, 0, 1); }
int CSqlServerThread::CommitTransaction() { return SendUntilDone(WM_SQL_COMMIT, 0, 1); }

int CSqlServerThread::SetSynchronous(const std::string& mode)
{
    CSqlThreadedQuery query;
    query.SetSql("PRAGMA synchronous=" + mode + ";");
    return ExecuteQuery(query, nullptr, false);
}

int CSqlServerThread::GetTableInfo(const std::string& tableName, CDataTable& result)
{
    CSqlThreadedQuery query;
    query.SetSql("PRAGMA table_info(" + SqlQuoteString(tableName) + ")");
    // ExecuteOnThread binds the query to this thread, so the destructor of the local query has its
    // statement finalised there and not on the caller's thread.
    return query.ExecuteOnThread(*this, &result);
}

// The columns are read into a table of their own first, so a failed read leaves `table` as it was.
int CSqlServerThread::LoadTableSchema(CDataTable& table, const std::string& tableName)
{
    CDataTable schema;
    const int rc = GetTableInfo(tableName, schema);
    if (rc != SQLITE_OK) return rc;
    return table.CreateFromSchema(schema);
}

int CSqlServerThread::ApplyTableSchema(CDataTable& table, const std::string& tableName)
{
    CDataTable schema;
    const int rc = GetTableInfo(tableName, schema);
    if (rc != SQLITE_OK) return rc;
    table.ApplySchema(schema);
    return SQLITE_OK;
}

int CSqlServerThread::GetTableNames(std::vector<std::string>& names, bool includeTemporary)
{
    CSqlThreadedQuery query;
    std::string sql = "SELECT name FROM sqlite_master WHERE type IN ('table','view') ";
    // ORDER BY 1 sorts the whole union by name. Without the temporary tables the statement sets no
    // order, so callers must not rely on one.
    if (includeTemporary) sql += "UNION ALL SELECT name FROM sqlite_temp_master WHERE type IN ('table','view') ORDER BY 1";
    query.SetSql(sql);
    CDataTable scratch;
    const int rc = query.ExecuteOnThread(*this, &scratch);
    names.clear();
    // The column check keeps GetStringAt from reading column 0 of a table without columns. The
    // list is replaced even when the run failed, so it may be empty or partial when the result is
    // not SQLITE_OK.
    for (int64_t row = 0; row < scratch.GetRowCount() && scratch.GetColumnCount() > 0; ++row)
        names.push_back(scratch.GetStringAt(row, 0));
    return rc;
}

int CSqlServerThread::ThreadFunction()
{
    OpenDatabase();
    int exitCode = -1;
    try {
        if (InitThreadWindow()) {
            // A quit request can overtake a close that is still waiting for statements to be
            // finalised: keep serving until that close has ended.
            exitCode = RunMessageLoop([this](CMessageQueue& queue, MSG& msg) {
                // A failed GetMessage ends the loop when no close has begun, when the close has
                // ended or when the queue is shut; otherwise it is tried again, because OnClose
                // still has a WM_CLOSE on its way.
                while (!queue.GetMessage(msg))
                    if (!m_closing || m_closed || !queue.IsOpen()) return false;
                return true;
            });
        }
    } catch (...) {
        // The connection is closed on its own thread even when an exception leaves the loop.
        CloseDatabase();
        throw;
    }
    CloseDatabase();
    return exitCode;
}

// The casts trust the message: lParam carries the address of the matching request, and for
// WM_SQL_FINALIZE wParam carries the query. The addresses stay valid because the sender waits for
// the answer.
LRESULT CSqlServerThread::WndProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SQL_EXECUTE: return OnExecute(*reinterpret_cast<CSqlExecuteRequest*>(lParam));
    case WM_SQL_SAVE_TABLE: {
        auto& request = *reinterpret_cast<CSqlSaveRequest*>(lParam);
        return SaveTableOnThread(*request.table, request.tableName, request.insertKeys);
    }
    case WM_SQL_FINALIZE: return OnFinalize(*reinterpret_cast<CSqlQuery*>(wParam));
    case WM_SQL_BATCH: {
        auto& request = *reinterpret_cast<CSqlBatchRequest*>(lParam);
        return RunBatch(*request.statements, request.variables, request.table, request.errorText);
    }
    case WM_SQL_BEGIN: BeginTransactionOnThread(); return 0;
    case WM_SQL_COMMIT: CommitTransactionOnThread(); return 0;
    case WM_CLOSE: return OnClose(wParam, lParam);
    default: return CThread::WndProc(message, wParam, lParam);
    }
}

// Runs one pass of a query. With inTransaction the first pass begins a level, a pass that answers
// 5 leaves it open, and the pass that ends the run commits it, whatever its result. A fetch that
// needs three slices thus begins once, answers 5 twice and commits once.
int CSqlServerThread::OnExecute(CSqlExecuteRequest& request)
{
    const int before = m_conn ? m_conn->GetTotalChanges() : 0;
    CSqlQuery& query = *request.query;
    int rc;
    if (request.inTransaction) {
        if (!query.IsResuming()) BeginTransactionOnThread();
        rc = RunQuery(query, request.table);
        if (rc == SQLITE_BUSY) {
            m_pausedInTransaction.insert(&query);
        } else {
            m_pausedInTransaction.erase(&query);
            const int commit = CommitTransactionOnThread();
            // An error of the query outranks the commit's result, which is reported only after a
            // successful run.
            if (rc == SQLITE_OK) rc = commit;
        }
    } else {
        rc = RunQuery(query, request.table);
    }
    // Counts passes that changed rows, not the rows: a pass that inserts 50 rows adds 1.
    if ((m_conn ? m_conn->GetTotalChanges() : 0) != before) ++request.changed;
    return rc;
}

int CSqlServerThread::OnFinalize(CSqlQuery& query)
{
    // The statement goes before the commit, since SQLite refuses to commit while a writing
    // statement is still pending.
    const int rc = query.Finalize();
    // The level its execute request began is given back with it.
    if (m_pausedInTransaction.erase(&query) > 0) CommitTransactionOnThread();
    return rc;
}

LRESULT CSqlServerThread::OnClose(WPARAM wParam, LPARAM lParam)
{
    const auto now = std::chrono::steady_clock::now();
    if (!m_closing) {
        m_closing = true;
        // Set on the first WM_CLOSE only, so that the retries share one deadline instead of each
        // starting a new one.
        m_closeStart = now;
    }
    if (CloseDatabase() != SQLITE_OK && now - m_closeStart <= std::chrono::milliseconds(m_closeTimeoutMs)) {
        // Let other requests (the finalisation of statements) in, then try again.
        if (const auto window = GetWindow()) window->WaitForInput({}, 1, true);
        // Posting puts the retry behind requests already queued, so a waiting finalise request can
        // be served first.
        PostMessage(WM_CLOSE, wParam, lParam);
        return 0;
    }
    m_closed = true;
    return CThread::WndProc(WM_CLOSE, wParam, lParam);
}

int CSqlServerThread::OpenDatabase()
{
    m_conn = std::make_unique<CSqlConn>(m_databaseFile);
    return m_conn->Open();
}

// Can be called again: after a success there is no connection left and the answer is SQLITE_OK. A
// failed close keeps the connection for the next try. The thread's own query is finalised first so
// that its statement does not hold up the close.
int CSqlServerThread::CloseDatabase()
{
    m_ownQuery.Finalize();
    if (!m_conn) return SQLITE_OK;
    const int rc = m_conn->Close();
    if (rc == SQLITE_OK) m_conn.reset();
    return rc;
}

// An exception from the query becomes result 1, so it does not leave the message handler and end
// the thread.
int CSqlServerThread::RunQuery(CSqlQuery& query, CDataTable* table)
{
    // Without a connection the query answers "No Sqlite connection" itself.
    CSqlConn none;
    try {
        return query.Execute(m_conn ? *m_conn : none, table);
    } catch (...) {
        return 1;
    }
}

int CSqlServerThread::RunBatch(const CStringArrayEx& statements, const CSqlVariableArray* variables, CDataTable* table,
                               std::string* errorText)
{
    // Here and in the two methods below, a missing connection answers 1 and leaves the output
    // arguments untouched.
    if (!m_conn) return 1;
    return m_conn->ExecuteBatch(statements, variables, table, true, errorText);
}

int CSqlServerThread::SaveTableOnThread(CDataTable& table, const std::string& tableName, bool insertKeys)
{
    if (!m_conn) return 1;
    return m_conn->SaveTable(table, tableName, insertKeys);
}

int CSqlServerThread::GetTableNamesOnThread(std::vector<std::string>& names, bool includeTemporary)
{
    if (!m_conn) return 1;
    return m_conn->GetTableNames(names, includeTemporary);
}

// Without a connection both answer SQLITE_OK, so OnExecute reports the query's own failure.
int CSqlServerThread::BeginTransactionOnThread() { return m_conn ? m_conn->BeginTransaction(false) : SQLITE_OK; }
int CSqlServerThread::CommitTransactionOnThread() { return m_conn ? m_conn->CommitTransaction() : SQLITE_OK; }
