#pragma once
// One open SQLite database file: open and close, the PRAGMAs the databases use, table lists and
// schemas, attached files, counted transactions, statement batches, and the name of the user on
// whose behalf statements run (the SQL function "getusername" returns it).
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class CDataTable;
class CSqlQuery;
class CSqlVariableArray;
class CStringArrayEx;

class CSqlConn
{
public:
    // How long a statement waits for another connection's lock before it fails.
    static constexpr int kBusyTimeoutMs = 5000;

    explicit CSqlConn(std::string fileName = {});
    virtual ~CSqlConn();
    CSqlConn(const CSqlConn&) = delete;
    CSqlConn& operator=(const CSqlConn&) = delete;

    void SetFileName(std::string name) { m_fileName = std::move(name); }
    const std::string& GetFileName() const { return m_fileName; }

    int Open();
    // Refused (5) while a statement of the connection is alive; the connection then stays open.
    int Close();

    sqlite3* GetHandle() const { return m_db; }
    int GetErrorCode() const;
    std::string GetErrorText() const;
    int64_t GetLastInsertRowId() const;
    int GetChanges() const;
    int GetTotalChanges() const;

    void SetUserName(std::string name) { m_userName = std::move(name); }
    const std::string& GetUserName() const { return m_userName; }

    void SetBusyTimeout(int milliseconds);
    // The most bytes of values one query's result table may take; 0 for no limit. A fetch past it
    // stops with SQLITE_TOOBIG and leaves the table empty.
    void SetMaxResultBytes(int64_t bytes) { m_maxResultBytes = bytes; }
    int64_t GetMaxResultBytes() const { return m_maxResultBytes; }

    // The one lock of the process that keeps databases from being set up at the same time.
    static void Lock();
    static void Unlock();

    void SetSynchronous(const std::string& mode);
    void SetPageSize(int size);
    void SetCacheSize(int size);
    int GetCacheSize();

    int GetTableNames(std::vector<std::string>& names, bool includeTemporary);
    int GetTableInfo(const std::string& tableName, CDataTable& result, const std::string& databaseName = {});
    int LoadTableSchema(CDataTable& table, const std::string& tableName, const std::string& databaseName = {});
    int ApplyTableSchema(CDataTable& table, const std::string& tableName);

    int Attach(const std::string& fileName, const std::string& alias);
    int Detach(const std::string& alias);
    int SetAuthorizer(int (*callback)(void*, int, const char*, const char*, const char*, const char*), void* data);
    // Set around each prepare of a query, to the text from the statement being prepared to the
    // end of the query, and empty once it is done: a connection may watch the preparation.
    virtual void SetPreparingText(std::string_view /*text*/) {}

    // Counted transactions: only the outermost level issues BEGIN and COMMIT. With noNesting,
    // a begin inside another level answers 5 and changes nothing.
    int BeginTransaction(bool noNesting = false);
    // The COMMIT's result when this call issued one (a failed COMMIT is rolled back), else 0.
    int CommitTransaction();
    // The outermost level issues ROLLBACK; an inner one only gives its level back.
    int RollbackTransaction();
    // Run once, inside the next outermost transaction, just before its COMMIT: what it writes lands
    // with the transaction or not at all. A result other than 0 rolls the transaction back and is
    // the commit's result. Not run by a rollback; the caller clears it after its request.
    void SetBeforeCommit(std::function<int()> hook) { m_beforeCommit = std::move(hook); }
    int GetTransactionCount() const { return m_transactionCount; }

    // The statements in one transaction; a failure rolls the whole batch back, and its text goes
    // into `errorText` when given.
    int ExecuteBatch(const std::vector<std::string>& statements, const CSqlVariableArray* variables = nullptr,
                     CDataTable* result = nullptr, bool noNesting = false, std::string* errorText = nullptr);
    int SaveTable(CDataTable& table, const std::string& tableName, bool insertKeys);
    int CopyTableData(const std::string& sourceDatabase, const std::string& sourceTable,
                      const std::string& targetDatabase, const std::string& targetTable);

    // Runs one of the connection's own statements (transaction control, attach, schema work); an
    // authorizer tells them from a caller's statements by IsRunningOwnStatement.
    int RunStatement(const std::string& sql);
    bool IsRunningOwnStatement() const { return m_ownStatement; }

    // After a statement failed to prepare (`preparing`) or run with `rc` and SQLite's text: the
    // result to report, and `text` made plainer where the connection knows better why.
    virtual int ExplainFailure(int rc, bool /*preparing*/, std::string& /*text*/) const { return rc; }

protected:
    virtual void RegisterFunctions();

private:
    friend class CSqlQuery;
    // A running statement holds one level; the level's release may end the transaction.
    void HoldLevel(CSqlQuery* query);
    void ReleaseLevel(CSqlQuery* query);
    int GetTable(const std::string& sql, std::vector<std::string>* values);

    std::string m_fileName;
    sqlite3* m_db = nullptr;
    int32_t m_transactionCount = 0;
    bool m_began = false;
    std::string m_userName = "System";
    int m_busyTimeoutMs = kBusyTimeoutMs;
    std::multiset<CSqlQuery*> m_holders;
    bool m_ownStatement = false;
    int64_t m_maxResultBytes = 0;
    std::function<int()> m_beforeCommit;
};
