// The server object's SQL methods: single statements, statement lists and table lists of the
// configuration and history databases, run as the caller with the caller's rights.
#include "Brevane.h"

#include "CallerContext.h"
#include "DBThread.h"
#include "DataTable.h"
#include "DataTableArray.h"
#include "ProcedureRights.h"
#include "ServerAccountName.h"
#include "SharedQueryScope.h"
#include "SqlVariableArray.h"
#include "StringArrayEx.h"

#include <memory>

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
        if (flags & kPrivateQuery) {
            rc = Run(own, database, history, table);
        } else if (database.OffersToPartner(own) || database.MayReadBeside(own)) {
            // A slave's write waits for the master, and a read beside the writer may run long: not
            // holding the shared query, which every other console's read needs meanwhile. Its
            // error text (the master's) is the caller's own, and the shared query's after.
            rc = Run(own, database, history, table);
            if (CCallerSession* session = GetCurrentSession()) session->SetLastError(own.GetErrorText());
            CSharedQueryScope scope(*this);
            m_sharedQuery.SetErrorText(own.GetErrorText());
        } else {
            CSharedQueryScope scope(*this);
            Prepare(m_sharedQuery, query, userName, mask, flags, 0);
            rc = Run(m_sharedQuery, database, history, table);
            // The error text stays with the caller's session, for its own GetLastErrorMsg.
            if (CCallerSession* session = GetCurrentSession()) session->SetLastError(m_sharedQuery.GetErrorText());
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
    retcode = Database(history).ExecuteQueries(statements, variables.get(), nullptr, userName, *mask, kForwardToMaster);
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
    const int rc = Database(history).ExecuteMultipleQueries(statements, &array, userName, *mask, kForwardToMaster);
    array.ToBuffer(results);
    retcode = rc;
    return S_OK;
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
