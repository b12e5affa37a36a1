#include "SqlConn.h"

#include "Atoi.h"
#include "ConstructSql.h"
#include "DataTable.h"
#include "SqlCreateFunction.h"
#include "SqlQuery.h"
#include "platform/HeaderVfs.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

std::recursive_mutex& ProcessLock()
{
    static std::recursive_mutex lock;
    return lock;
}

std::string QualifiedTable(const std::string& database, const std::string& table)
{
    return database.empty() ? SqlQuoteIdentifier(table) : SqlQuoteIdentifier(database) + "." + SqlQuoteIdentifier(table);
}

// The connection's user name, with its terminating zero byte as the value's last byte: triggers
// have always stored it that way.
void GetUserNameFunction(sqlite3_context* context, int, sqlite3_value**)
{
    const std::string& name = static_cast<CSqlConn*>(sqlite3_user_data(context))->GetUserName();
    auto* copy = static_cast<char*>(std::malloc(name.size() + 1));
    if (!copy) {
        sqlite3_result_error_nomem(context);
        return;
    }
    std::memcpy(copy, name.c_str(), name.size() + 1);
    sqlite3_result_text(context, copy, static_cast<int>(name.size() + 1), std::free);
}

}  // namespace

CSqlConn::CSqlConn(std::string fileName) : m_fileName(std::move(fileName))
{
    // Every database of the process goes through the header VFS, so it must exist before any open.
    RegisterHeaderVfs();
}

CSqlConn::~CSqlConn()
{
    for (CSqlQuery* query : m_holders) query->ForgetConnection();
    // Statements still alive keep the handle until they are finalised; it is freed after them.
    if (m_db) sqlite3_close_v2(m_db);
}

int CSqlConn::Open()
{
    if (m_db) return SQLITE_MISUSE;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open(m_fileName.c_str(), &db);
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        return rc;
    }
    m_db = db;
    // Old statements use double-quoted texts as string literals.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DML, 1, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DDL, 1, nullptr);
    // Installing a full-text tokenizer from SQL takes a function address out of a value.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
    sqlite3_exec(m_db, "PRAGMA recursive_triggers=OFF;", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
    RegisterFunctions();
    return SQLITE_OK;
}

int CSqlConn::Close()
{
    if (!m_db) return SQLITE_OK;
    const int rc = sqlite3_close(m_db);
    if (rc == SQLITE_OK) m_db = nullptr;
    return rc;
}

int CSqlConn::GetErrorCode() const { return m_db ? sqlite3_errcode(m_db) : 0; }
std::string CSqlConn::GetErrorText() const { return m_db ? sqlite3_errmsg(m_db) : ""; }
int64_t CSqlConn::GetLastInsertRowId() const { return m_db ? sqlite3_last_insert_rowid(m_db) : 0; }
int CSqlConn::GetChanges() const { return m_db ? sqlite3_changes(m_db) : 0; }
int CSqlConn::GetTotalChanges() const { return m_db ? sqlite3_total_changes(m_db) : 0; }

void CSqlConn::SetBusyTimeout(int milliseconds)
{
    m_busyTimeoutMs = milliseconds;
    if (m_db) sqlite3_busy_timeout(m_db, milliseconds);
}

void CSqlConn::Lock() { ProcessLock().lock(); }
void CSqlConn::Unlock() { ProcessLock().unlock(); }

int CSqlConn::GetTable(const std::string& sql, std::vector<std::string>* values)
{
    if (!m_db) return -1;
    char** result = nullptr;
    int rows = 0;
    int columns = 0;
    const int rc = sqlite3_get_table(m_db, sql.c_str(), &result, &rows, &columns, nullptr);
    if (rc == SQLITE_OK && values) {
        values->clear();
        // The first row of the result holds the column names.
        for (int i = 0; i < rows; ++i) {
            const char* value = result[(i + 1) * columns];
            values->push_back(value ? value : "");
        }
    }
    sqlite3_free_table(result);
    return rc;
}

void CSqlConn::SetSynchronous(const std::string& mode) { GetTable("PRAGMA synchronous=" + mode + ";", nullptr); }
void CSqlConn::SetPageSize(int size) { GetTable("PRAGMA page_size=" + std::to_string(size) + ";", nullptr); }
void CSqlConn::SetCacheSize(int size) { GetTable("PRAGMA cache_size=" + std::to_string(size) + ";", nullptr); }

int CSqlConn::GetCacheSize()
{
    std::vector<std::string> values;
    if (GetTable("PRAGMA cache_size;", &values) != SQLITE_OK || values.empty()) return 0;
    return Atoi(values.front());
}

int CSqlConn::GetTableNames(std::vector<std::string>& names, bool includeTemporary)
{
    std::string sql = "SELECT name FROM sqlite_master WHERE type IN ('table','view')";
    if (includeTemporary) sql += " UNION ALL SELECT name FROM sqlite_temp_master WHERE type IN ('table','view') ORDER BY 1";
    return GetTable(sql, &names);
}

int CSqlConn::GetTableInfo(const std::string& tableName, CDataTable& result, const std::string& databaseName)
{
    std::string sql = "PRAGMA ";
    if (!databaseName.empty()) sql += SqlQuoteIdentifier(databaseName) + ".";
    sql += "table_info(" + SqlQuoteString(tableName) + ");";
    CSqlQuery query;
    query.SetSql(sql);
    return query.ExecuteInto(*this, result);
}

int CSqlConn::LoadTableSchema(CDataTable& table, const std::string& tableName, const std::string& databaseName)
{
    CDataTable schema;
    const int rc = GetTableInfo(tableName, schema, databaseName);
    if (rc != SQLITE_OK) return rc;
    return table.CreateFromSchema(schema);
}

int CSqlConn::ApplyTableSchema(CDataTable& table, const std::string& tableName)
{
    CDataTable schema;
    const int rc = GetTableInfo(tableName, schema);
    if (rc != SQLITE_OK) return rc;
    table.ApplySchema(schema);
    return SQLITE_OK;
}

int CSqlConn::Attach(const std::string& fileName, const std::string& alias)
{
    return RunStatement(("ATTACH " + SqlQuoteString(fileName) + " AS " + SqlQuoteString(alias)).c_str());
}

int CSqlConn::Detach(const std::string& alias) { return RunStatement(("DETACH " + SqlQuoteString(alias)).c_str()); }

int CSqlConn::SetAuthorizer(int (*callback)(void*, int, const char*, const char*, const char*, const char*), void* data)
{
    if (!m_db) return SQLITE_MISUSE;
    return sqlite3_set_authorizer(m_db, callback, data);
}

int CSqlConn::RunStatement(const std::string& sql)
{
    const bool outer = m_ownStatement;
    m_ownStatement = true;
    CSqlQuery query;
    query.SetSql(sql);
    int rc = 1;
    try {
        rc = query.Execute(*this);
    } catch (...) {
        rc = 1;
    }
    m_ownStatement = outer;
    return rc;
}

int CSqlConn::BeginTransaction(bool noNesting)
{
    if (noNesting && m_transactionCount > 0) return SQLITE_BUSY;
    if (++m_transactionCount == 1) {
        RunStatement("Begin transaction");
        m_began = true;
    }
    return SQLITE_OK;
}

int CSqlConn::CommitTransaction()
{
    if (m_transactionCount <= 0) return SQLITE_OK;
    if (--m_transactionCount > 0 || !m_began) return SQLITE_OK;
    m_began = false;
    if (m_beforeCommit) {
        const std::function<int()> hook = std::exchange(m_beforeCommit, nullptr);
        if (const int refused = hook(); refused != SQLITE_OK) {
            RunStatement("Rollback transaction");
            return refused;
        }
    }
    const int rc = RunStatement("Commit transaction");
    // A refused COMMIT leaves the transaction open; it must not linger under later statements.
    if (rc != SQLITE_OK && m_db && !sqlite3_get_autocommit(m_db)) RunStatement("Rollback transaction");
    return rc;
}

int CSqlConn::RollbackTransaction()
{
    if (m_transactionCount <= 0) return SQLITE_OK;
    if (--m_transactionCount > 0 || !m_began) return SQLITE_OK;
    m_began = false;
    return RunStatement("Rollback transaction");
}

void CSqlConn::HoldLevel(CSqlQuery* query)
{
    m_holders.insert(query);
    ++m_transactionCount;
}

void CSqlConn::ReleaseLevel(CSqlQuery* query)
{
    if (auto it = m_holders.find(query); it != m_holders.end()) m_holders.erase(it);
    CommitTransaction();
}

int CSqlConn::ExecuteBatch(const std::vector<std::string>& statements, const CSqlVariableArray* variables,
                           CDataTable* result, bool noNesting, std::string* errorText)
{
    if (statements.empty()) return SQLITE_OK;
    if (BeginTransaction(noNesting) == SQLITE_BUSY) return SQLITE_BUSY;
    const bool outermost = m_transactionCount == 1 && m_began;
    size_t length = 0;
    for (const std::string& statement : statements) length += statement.size() + 1;
    std::string text;
    text.reserve(length);
    for (const std::string& statement : statements) {
        text += statement;
        text += ';';
    }
    int rc = 1;
    {
        CSqlQuery query;
        query.SetSql(std::move(text));
        query.SetVariables(variables);
        try {
            rc = query.Execute(*this, result);
        } catch (...) {
            rc = 1;
        }
        if (errorText) *errorText = query.GetErrorText();
    }
    // Whatever did not finish (including a 5, which the sender repeats) is undone as a whole.
    if (rc != SQLITE_OK && outermost) {
        RollbackTransaction();
        return rc;
    }
    const int commit = CommitTransaction();
    return rc != SQLITE_OK ? rc : commit;
}

int CSqlConn::SaveTable(CDataTable& table, const std::string& tableName, bool insertKeys)
{
    std::vector<std::string> statements;
    // A refused build (no way to address a row) must not pass for a successful empty save.
    const int rc = table.BuildSaveSql(tableName, insertKeys, statements);
    if (rc != SQLITE_OK) return rc;
    return ExecuteBatch(statements, nullptr, nullptr, true);
}

int CSqlConn::CopyTableData(const std::string& sourceDatabase, const std::string& sourceTable,
                            const std::string& targetDatabase, const std::string& targetTable)
{
    CDataTable source;
    CDataTable target;
    int rc = GetTableInfo(sourceTable, source, sourceDatabase);
    if (rc != SQLITE_OK) return rc;
    rc = GetTableInfo(targetTable, target, targetDatabase);
    if (rc != SQLITE_OK) return rc;

    std::string columns;
    bool hasKey = false;
    for (int64_t row = 0; row < source.GetRowCount(); ++row) {
        if (source.GetInt64(row, "pk") > 0) hasKey = true;
        const std::string name = source.GetString(row, "name");
        for (int64_t t = 0; t < target.GetRowCount(); ++t) {
            if (strcasecmp(target.GetString(t, "name").c_str(), name.c_str()) != 0) continue;
            if (!columns.empty()) columns += ",";
            columns += SqlQuoteIdentifier(name);
            break;
        }
    }
    // Without a key column the row ids are the rows' identity: keep them.
    if (!hasKey) columns = columns.empty() ? "[rowid]" : "[rowid]," + columns;
    return RunStatement(("INSERT INTO " + QualifiedTable(targetDatabase, targetTable) + " (" + columns + ") select " +
                         columns + " from " + QualifiedTable(sourceDatabase, sourceTable))
                            .c_str());
}

void CSqlConn::RegisterFunctions()
{
    CSqlCreateFunction function;
    function.SetName("getusername");
    function.SetArgCount(0);
    function.SetUserData(this);
    function.SetFunction(GetUserNameFunction);
    function.SetFlags(SQLITE_INNOCUOUS);
    function.Register(*this);
}
