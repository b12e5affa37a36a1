// The server object's SQL methods: single statements, statement lists and table lists of the
// configuration and history databases, run as the caller with the caller's rights.
#include "Brevane.h"

#include "CallerContext.h"
#include "DBThread.h"
#include "DataTable.h"
#include "DataTableArray.h"
#include "ProcedureRights.h"
#include "ServerAccountName.h"
#include "SqlVariableArray.h"
#include "StringArrayEx.h"

#include <memory>
#include <mutex>

namespace {

// SqlQuery flags.
constexpr uint8_t kRunHereOnly = 0x01;
constexpr uint8_t kForce = 0x02;
constexpr uint8_t kPrivateQuery = 0x04;
// A private query gives the database thread up between slices of its fetch.
constexpr uint32_t kPrivateTimeSlice = 10;

void Prepare(CBrevaneQuery& query, const std::string& sql, const std::string& userName, int64_t mask, uint8_t flags,
             uint32_t timeSlice)
{
    query.Reset();
    query.SetSql(sql);
    query.UserName = userName;
    query.RightsMask = mask;
    query.ForwardToMaster = (flags & kRunHereOnly) == 0;
    query.ForwardAlways = (flags & kForce) != 0;
    query.SetTimeSlice(timeSlice);
}

int Run(CBrevaneQuery& query, CDBThread& database, bool history, CDataTable& result)
{
    return history ? query.ExecuteHistoryInto(database, result) : query.ExecuteInto(database, result);
}

}  // namespace

CDBThread& CBrevane::Database(bool history) { return history ? m_backend->HistoryDB() : m_backend->ConfigDB(); }

std::optional<int64_t> CBrevane::QueryCaller(std::string& userName)
{
    const int64_t mask = GetCallerPermissions(&userName);
    if ((mask & kRightConnect) != kRightConnect) return std::nullopt;
    // With security groups off the rights leave the name alone: the session still knows it.
    if (const CCallerIdentity* caller = GetCurrentCaller(); userName.empty() && caller) userName = caller->userName;
    if (userName.empty()) userName = ServerAccountName();
    return mask;
}

HRESULT CBrevane::RunSqlQuery(bool history, const std::string& query, uint8_t flags, std::string& results,
                              int32_t& retcode)
{
    if (!IsServing()) return BREVANE_E_NOTREADY;
    std::string userName;
    const std::optional<int64_t> caller = QueryCaller(userName);
    if (!caller) return BREVANE_S_ACCESSDENIED;
    const int64_t mask = *caller;
    try {
        CDBThread& database = Database(history);
        CDataTable table;
        int rc;
        CBrevaneQuery own;
        Prepare(own, query, userName, mask, flags, (flags & kPrivateQuery) ? kPrivateTimeSlice : 0);
        CCallerSession* session = GetCurrentSession();
        // A slave's write waits for the master, and a read beside the writer may run long: they do
        // not hold the shared query. Nor does a caller wait for it while another's statement runs
        // in it: waiting there, it would not be among the writer's requests, so a low-right
        // statement would keep the writer past its turn, and the answer would wait for that
        // statement's end.
        std::unique_lock<std::timed_mutex> shared(m_sharedQueryMutex, std::defer_lock);
        if (flags & kPrivateQuery) {
            // A private query's error text is its own.
            rc = Run(own, database, history, table);
        } else if (!database.OffersToPartner(own) && !database.MayReadBeside(own) && shared.try_lock()) {
            Prepare(m_sharedQuery, query, userName, mask, flags, 0);
            rc = Run(m_sharedQuery, database, history, table);
            // The error text stays with the caller's session, for its own GetLastErrorMsg.
            if (session) session->SetLastError(m_sharedQuery.GetErrorText());
        } else {
            rc = Run(own, database, history, table);
            // Its error text (a master's too) is the caller's own, and the shared query's after
            // unless another statement runs there now, with a text of its own.
            if (session) {
                session->SetLastError(own.GetErrorText());
                shared.try_lock();
            } else {
                shared.lock();
            }
            if (shared.owns_lock()) m_sharedQuery.SetErrorText(own.GetErrorText());
        }
        // A failed statement answers no rows, whatever it fetched before it failed.
        if (rc != 0) table = CDataTable();
        table.ToBuffer(results);
        retcode = rc;
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT CBrevane::RunSqlQueries(bool history, const std::vector<std::string>& queries, const std::string& vars,
                                int32_t& retcode)
{
    if (!IsServing()) return BREVANE_E_NOTREADY;
    std::string userName;
    const std::optional<int64_t> mask = QueryCaller(userName);
    if (!mask) return BREVANE_S_ACCESSDENIED;
    std::unique_ptr<CSqlVariableArray> variables;
    if (!vars.empty()) {
        variables = std::make_unique<CSqlVariableArray>();
        if (variables->FromBytes(vars) != 0) return E_INVALIDARG;
    }
    CStringArrayEx statements;
    statements = queries;
    std::string error;
    retcode = Database(history).ExecuteQueries(statements, variables.get(), nullptr, userName, *mask, kForwardToMaster,
                                               nullptr, &error);
    KeepLastError(error);
    return S_OK;
}

HRESULT CBrevane::RunMultipleQueries(bool history, const std::vector<std::string>& queries, std::string& results,
                                     int32_t& retcode)
{
    if (!IsServing()) return BREVANE_E_NOTREADY;
    std::string userName;
    const std::optional<int64_t> mask = QueryCaller(userName);
    if (!mask) return BREVANE_S_ACCESSDENIED;
    CStringArrayEx statements;
    statements = queries;
    std::vector<CDataTable> tables(queries.size());
    CDataTableArray array;
    for (CDataTable& table : tables) array.push_back(&table);
    std::string error;
    const int rc =
        Database(history).ExecuteMultipleQueries(statements, &array, userName, *mask, kForwardToMaster, nullptr, &error);
    KeepLastError(error);
    array.ToBuffer(results);
    retcode = rc;
    return S_OK;
}

void CBrevane::KeepLastError(const std::string& text)
{
    if (CCallerSession* session = GetCurrentSession()) {
        session->SetLastError(text);
        return;
    }
    std::lock_guard lock(m_sharedQueryMutex);
    m_sharedQuery.SetErrorText(text);
}

HRESULT CBrevane::RunTableList(bool history, std::vector<std::string>& tables, uint8_t includetemporary)
{
    if (!IsServing()) return BREVANE_E_NOTREADY;
    if (!MayConnect()) return BREVANE_S_ACCESSDENIED;
    std::vector<std::string> names;
    Database(history).GetTableNames(names, includetemporary != 0);
    tables = std::move(names);
    return S_OK;
}

HRESULT CBrevane::SqlQuery(const std::string& query, uint8_t, uint8_t flags, std::string& results, int32_t& retcode)
{
    return RunSqlQuery(false, query, flags, results, retcode);
}

HRESULT CBrevane::HistorySqlQuery(const std::string& query, uint8_t, uint8_t flags, std::string& results,
                                  int32_t& retcode)
{
    return RunSqlQuery(true, query, flags, results, retcode);
}

HRESULT CBrevane::SqlQueries(const std::vector<std::string>& queries, const std::string& vars, int32_t& retcode)
{
    return RunSqlQueries(false, queries, vars, retcode);
}

HRESULT CBrevane::HistorySqlQueries(const std::vector<std::string>& queries, const std::string& vars,
                                    int32_t& retcode)
{
    return RunSqlQueries(true, queries, vars, retcode);
}

HRESULT CBrevane::SqlMultipleQueries(const std::vector<std::string>& queries, std::string& results, int32_t& retcode)
{
    return RunMultipleQueries(false, queries, results, retcode);
}

HRESULT CBrevane::HistorySqlMultipleQueries(const std::vector<std::string>& queries, std::string& results,
                                            int32_t& retcode)
{
    return RunMultipleQueries(true, queries, results, retcode);
}

HRESULT CBrevane::LoadTableList(std::vector<std::string>& tables, uint8_t includetemporary)
{
    return RunTableList(false, tables, includetemporary);
}

HRESULT CBrevane::LoadHistoryTableList(std::vector<std::string>& tables, uint8_t includetemporary)
{
    return RunTableList(true, tables, includetemporary);
}
