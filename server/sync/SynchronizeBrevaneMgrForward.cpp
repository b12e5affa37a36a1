// Work sent to the master (forwarded before it runs here) and to every peer (replicated after it
// ran on the master): each call builds the link's request record and hands it over.
#include "SynchronizeBrevaneMgr.h"

#include "DataTable.h"
#include "LogFile.h"
#include "SqlQuery.h"

namespace {

void SetCaller(SyncRequestRecord& record, const std::string& userName, int64_t rightsMask)
{
    record.userName = userName;
    record.rightsMask = rightsMask;
}

void SetQuery(SyncRequestRecord& record, const CSqlQuery& query, bool inTransaction)
{
    record.sql = query.GetSql();
    record.variables = query.GetVariables();
    record.inTransaction = inTransaction;
}

void SetStatements(SyncRequestRecord& record, const CStringArrayEx& statements, const CSqlVariableArray* variables)
{
    record.statements = statements;
    if (variables) record.variables = *variables;
}

void SetMultiple(SyncRequestRecord& record, const CStringArrayEx& statements, const DataTableList* results)
{
    record.statements = statements;
    record.wantResult = results != nullptr;
    record.tableCount = results ? static_cast<int>(results->size()) : 0;
}

void SetSaveTable(SyncRequestRecord& record, const CDataTable& table, const std::string& tableName, bool insertKeys)
{
    record.table = &table;
    record.tableName = tableName;
    record.insertKeys = insertKeys;
}

using Filler = std::function<void(SyncRequestRecord&)>;

Filler QueryFiller(const CSqlQuery& query, const std::string& userName, int64_t rightsMask, bool inTransaction)
{
    return [&query, &userName, rightsMask, inTransaction](SyncRequestRecord& record) {
        SetCaller(record, userName, rightsMask);
        SetQuery(record, query, inTransaction);
    };
}

Filler StatementsFiller(const CStringArrayEx& statements, const CSqlVariableArray* variables, const std::string& userName,
                        int64_t rightsMask)
{
    return [&statements, variables, &userName, rightsMask](SyncRequestRecord& record) {
        SetCaller(record, userName, rightsMask);
        SetStatements(record, statements, variables);
    };
}

Filler MultipleFiller(const CStringArrayEx& statements, const std::string& userName, int64_t rightsMask)
{
    return [&statements, &userName, rightsMask](SyncRequestRecord& record) {
        SetCaller(record, userName, rightsMask);
        SetMultiple(record, statements, nullptr);
    };
}

void CopyResults(const SyncRequestRecord& record, const DataTableList* results)
{
    if (!results) return;
    for (size_t i = 0; i < results->size() && i < record.results.size(); ++i)
        if ((*results)[i] && record.results[i]) *(*results)[i] = *record.results[i];
}

}  // namespace

CSynchronizeBrevaneMgr::LinkPtr CSynchronizeBrevaneMgr::ForwardLink()
{
    LinkPtr master;
    LinkPtr mirror;
    {
        std::lock_guard lock(m_mutex);
        master = m_masterLink;
        mirror = m_mirrorLink;
    }
    const auto ready = [](const LinkPtr& link, const char* role) {
        if (link->IsSynchronised()) return true;
        GetLogFile().Log(LOG_SYNC, "%s thread not ready to receive queries %d, %d, %d\n", role, link->IsStopRequested() ? 1 : 0,
                         link->IsRunning() ? 0 : 1, link->IsSynchronised() ? 1 : 0);
        return false;
    };
    if (master) return ready(master, "Master") ? master : nullptr;
    if (mirror) return ready(mirror, "Mirror") ? mirror : nullptr;
    return nullptr;
}

CSynchronizeBrevaneMgr::LinkPtr CSynchronizeBrevaneMgr::MasterLink()
{
    std::lock_guard lock(m_mutex);
    return m_masterLink;
}

int CSynchronizeBrevaneMgr::Forward(UINT message, SyncRequestRecord& record, bool wait)
{
    // The held pointer keeps the link alive while the request waits, whatever CleanUp does.
    const LinkPtr link = ForwardLink();
    return link ? link->Submit(message, record, wait) : -1;
}

int CSynchronizeBrevaneMgr::ToEveryReadyLink(UINT message, const std::function<void(SyncRequestRecord&)>& fill, bool wait)
{
    int asked = 0;
    for (const LinkPtr& link : Links())
    {
        if (!link->IsSynchronised()) continue;
        SyncRequestRecord record;
        fill(record);
        if (link->Submit(message, record, wait) == 0) ++asked;
    }
    return asked;
}

int64_t CSynchronizeBrevaneMgr::ForwardQuery(UINT message, CSqlQuery& query, CDataTable* result, const std::string& userName,
                                             int64_t rightsMask, bool inTransaction)
{
    SyncRequestRecord record;
    SetCaller(record, userName, rightsMask);
    SetQuery(record, query, inTransaction);
    record.wantResult = result != nullptr;
    const int outcome = Forward(message, record, result != nullptr);
    if (outcome == 0 && result) *result = std::move(record.result);
    return outcome;
}

int64_t CSynchronizeBrevaneMgr::ForwardQueries(UINT message, const CStringArrayEx& statements,
                                               const CSqlVariableArray* variables, const std::string& userName,
                                               int64_t rightsMask)
{
    SyncRequestRecord record;
    SetCaller(record, userName, rightsMask);
    SetStatements(record, statements, variables);
    return Forward(message, record, false);
}

int64_t CSynchronizeBrevaneMgr::ForwardMultiple(UINT message, const CStringArrayEx& statements, const DataTableList* results,
                                                const std::string& userName, int64_t rightsMask)
{
    SyncRequestRecord record;
    SetCaller(record, userName, rightsMask);
    SetMultiple(record, statements, results);
    const int outcome = Forward(message, record, true);
    if (outcome == 0) CopyResults(record, results);
    return outcome;
}

int64_t CSynchronizeBrevaneMgr::SubmitQuery(CSqlQuery& query, CDataTable* result, const std::string& userName,
                                            int64_t rightsMask, bool inTransaction)
{
    return ForwardQuery(WM_USER_SQL_MSG, query, result, userName, rightsMask, inTransaction);
}

int64_t CSynchronizeBrevaneMgr::SubmitHistoryQuery(CSqlQuery& query, CDataTable* result, const std::string& userName,
                                                   int64_t rightsMask, bool inTransaction)
{
    return ForwardQuery(WM_USER_HISTORY_SQL, query, result, userName, rightsMask, inTransaction);
}

// The statement lists never wait: the master's answer is not collected.
int64_t CSynchronizeBrevaneMgr::SubmitQueries(const CStringArrayEx& statements, const CSqlVariableArray* variables,
                                              CDataTable*, const std::string& userName, int64_t rightsMask)
{
    return ForwardQueries(WM_USER_SQL_QUERIES, statements, variables, userName, rightsMask);
}

int64_t CSynchronizeBrevaneMgr::SubmitHistoryQueries(const CStringArrayEx& statements, const CSqlVariableArray* variables,
                                                     CDataTable*, const std::string& userName, int64_t rightsMask)
{
    return ForwardQueries(WM_USER_HISTORY_QUERIES, statements, variables, userName, rightsMask);
}

int64_t CSynchronizeBrevaneMgr::SubmitMultipleQueries(const CStringArrayEx& statements, const DataTableList* results,
                                                      const std::string& userName, int64_t rightsMask)
{
    return ForwardMultiple(WM_USER_SQL_MULTIPLE, statements, results, userName, rightsMask);
}

int64_t CSynchronizeBrevaneMgr::SubmitMultipleHistoryQueries(const CStringArrayEx& statements, const DataTableList* results,
                                                             const std::string& userName, int64_t rightsMask)
{
    return ForwardMultiple(WM_USER_HISTORY_MULTIPLE, statements, results, userName, rightsMask);
}

int64_t CSynchronizeBrevaneMgr::SubmitSaveTable(CDataTable& table, const std::string& tableName, bool insertKeys,
                                                const std::string& userName, int64_t rightsMask)
{
    SyncRequestRecord record;
    SetCaller(record, userName, rightsMask);
    SetSaveTable(record, table, tableName, insertKeys);
    return Forward(WM_USER_SQL_SAVE_TABLE, record, false);
}

int64_t CSynchronizeBrevaneMgr::SubmitTcl(const std::string& script, CDataTable* result, const std::string& userName,
                                          int64_t rightsMask)
{
    SyncRequestRecord record;
    SetCaller(record, userName, rightsMask);
    record.script = script;
    record.wantResult = result != nullptr;
    const int outcome = Forward(WM_USER_TCL, record, result != nullptr);
    if (outcome == 0 && result) *result = std::move(record.result);
    return outcome;
}

void CSynchronizeBrevaneMgr::ReplicateQuery(CSqlQuery& query, const std::string& userName, int64_t rightsMask,
                                            bool inTransaction)
{
    ToEveryReadyLink(WM_USER_SQL_MSG, QueryFiller(query, userName, rightsMask, inTransaction), false);
}

void CSynchronizeBrevaneMgr::ReplicateHistoryQuery(CSqlQuery& query, const std::string& userName, int64_t rightsMask,
                                                   bool inTransaction)
{
    ToEveryReadyLink(WM_USER_HISTORY_SQL, QueryFiller(query, userName, rightsMask, inTransaction), false);
}

void CSynchronizeBrevaneMgr::ReplicateQueries(const CStringArrayEx& statements, const CSqlVariableArray* variables,
                                              const std::string& userName, int64_t rightsMask)
{
    ToEveryReadyLink(WM_USER_SQL_QUERIES, StatementsFiller(statements, variables, userName, rightsMask), false);
}

void CSynchronizeBrevaneMgr::ReplicateHistoryQueries(const CStringArrayEx& statements, const CSqlVariableArray* variables,
                                                     const std::string& userName, int64_t rightsMask)
{
    ToEveryReadyLink(WM_USER_HISTORY_QUERIES, StatementsFiller(statements, variables, userName, rightsMask), false);
}

// The multiple forms wait for each peer's answer in turn.
void CSynchronizeBrevaneMgr::ReplicateMultipleQueries(const CStringArrayEx& statements, const std::string& userName,
                                                      int64_t rightsMask)
{
    ToEveryReadyLink(WM_USER_SQL_MULTIPLE, MultipleFiller(statements, userName, rightsMask), true);
}

void CSynchronizeBrevaneMgr::ReplicateMultipleHistoryQueries(const CStringArrayEx& statements, const std::string& userName,
                                                             int64_t rightsMask)
{
    ToEveryReadyLink(WM_USER_HISTORY_MULTIPLE, MultipleFiller(statements, userName, rightsMask), true);
}

void CSynchronizeBrevaneMgr::ReplicateSaveTable(CDataTable& table, const std::string& tableName, bool insertKeys,
                                                const std::string& userName, int64_t rightsMask)
{
    ToEveryReadyLink(WM_USER_SQL_SAVE_TABLE, [&](SyncRequestRecord& record) {
        SetCaller(record, userName, rightsMask);
        SetSaveTable(record, table, tableName, insertKeys);
    }, false);
}

bool CSynchronizeBrevaneMgr::SendFileToPeers(const std::string& path, const std::string& fileType)
{
    return ToEveryReadyLink(WM_USER_SYNC_SENDFILE, [&](SyncRequestRecord& record) {
        record.filePath = path;
        record.fileName = path.substr(path.find_last_of('/') + 1);
        record.fileType = fileType;
    }, false) > 0;
}

int CSynchronizeBrevaneMgr::SendFileToMaster(const std::string& path, const std::string& fileType, std::string& resultText)
{
    const LinkPtr master = MasterLink();
    if (!master) return -1;
    SyncRequestRecord record;
    record.filePath = path;
    record.fileName = path.substr(path.find_last_of('/') + 1);
    record.fileType = fileType;
    const int outcome = master->Submit(WM_USER_SYNC_SENDFILE, record, true);
    resultText = record.resultText;
    return outcome;
}

void CSynchronizeBrevaneMgr::DeleteFilesOnPeers(const std::vector<std::string>& names, const std::string& userName)
{
    ToEveryReadyLink(WM_USER_SYNC_DELETEFILE, [&](SyncRequestRecord& record) {
        record.fileNames = names;
        record.userName = userName;
    }, false);
}

int CSynchronizeBrevaneMgr::DeleteFilesOnMaster(const std::vector<std::string>& names, const std::string& userName,
                                                CDataTable*)
{
    const LinkPtr master = MasterLink();
    if (!master) return -1;
    SyncRequestRecord record;
    record.fileNames = names;
    record.userName = userName;
    return master->Submit(WM_USER_SYNC_DELETEFILE, record, true);
}

int CSynchronizeBrevaneMgr::CollectDataOnMaster(const std::string& serverName, const std::string& table, int32_t cookie,
                                                bool collect)
{
    const LinkPtr master = MasterLink();
    if (!master) return -1;
    SyncRequestRecord record;
    record.serverName = serverName;
    record.collectTable = table;
    record.cookie = cookie;
    record.collect = collect;
    return master->Submit(WM_USER_SYNC_COLLECT, record, false);
}

void CSynchronizeBrevaneMgr::SendCallbacks(int databaseIndex, const CDataTable& changes)
{
    for (const LinkPtr& link : Links())
        if (link->IsSynchronised())
            link->SendMessage(WM_USER_SYNC_CALLBACKS, static_cast<WPARAM>(databaseIndex), reinterpret_cast<LPARAM>(&changes));
}

void CSynchronizeBrevaneMgr::NotifyPeers()
{
    ToEveryReadyLink(WM_USER_SYNC_REFRESH, [](SyncRequestRecord&) {}, false);
}
