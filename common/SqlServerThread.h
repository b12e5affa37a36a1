#pragma once
// The thread that owns one SQLite connection. It opens the database file on its own thread and
// serves the requests other threads send it: run a query into a table, save a table, run a batch
// in one transaction, finalise a query's statement, begin and commit. A result of 5 asks the
// sender to repeat; that is how long fetches are cut into time slices with other requests between.
#include "SqlConn.h"
#include "SqlQuery.h"
#include "StringArrayEx.h"
#include "Thread.h"

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CDataTable;
class CSqlVariableArray;

constexpr UINT WM_SQL_EXECUTE = WM_USER + 100;
constexpr UINT WM_SQL_SAVE_TABLE = WM_USER + 102;
constexpr UINT WM_SQL_FINALIZE = WM_USER + 104;
constexpr UINT WM_SQL_BATCH = WM_USER + 105;
constexpr UINT WM_SQL_BEGIN = WM_USER + 106;
constexpr UINT WM_SQL_COMMIT = WM_USER + 107;

// Request records live on the sender's stack; the thread reads them, and writes results back,
// while the sender waits.
struct CSqlExecuteRequest
{
    uint8_t kind = 1;
    CSqlQuery* query = nullptr;
    CDataTable* table = nullptr;
    bool inTransaction = false;
    int32_t changed = 0;
};

struct CSqlSaveRequest
{
    uint8_t kind = 1;
    CDataTable* table = nullptr;
    std::string tableName;
    bool insertKeys = false;
};

struct CSqlBatchRequest
{
    uint8_t kind = 1;
    const CStringArrayEx* statements = nullptr;
    const CSqlVariableArray* variables = nullptr;
    int32_t unused = 0;
    CDataTable* table = nullptr;
    // The text of a failure, when given.
    std::string* errorText = nullptr;
};

class CSqlServerThread : public CThread
{
public:
    // How long a close waits for live statements to be finalised before the thread ends anyway.
    static constexpr int kCloseTimeoutMs = 5000;

    CSqlServerThread();
    ~CSqlServerThread() override;

    void SetDatabaseFile(std::string name) { m_databaseFile = std::move(name); }
    const std::string& GetDatabaseFile() const { return m_databaseFile; }
    void SetCloseTimeout(int milliseconds) { m_closeTimeoutMs = milliseconds; }

    // From any thread: these send to the thread and wait.
    virtual int SaveTable(CDataTable& table, const std::string& tableName, bool insertKeys);
    virtual int ExecuteQuery(CSqlQuery& query, CDataTable* table, bool inTransaction);
    virtual int ExecuteBatch(const CStringArrayEx& statements, const CSqlVariableArray* variables);
    int FinalizeQuery(CSqlQuery& query);
    int BeginTransaction();
    int CommitTransaction();
    int SetSynchronous(const std::string& mode);
    int GetTableInfo(const std::string& tableName, CDataTable& result);
    int LoadTableSchema(CDataTable& table, const std::string& tableName);
    int ApplyTableSchema(CDataTable& table, const std::string& tableName);
    int GetTableNames(std::vector<std::string>& names, bool includeTemporary);

protected:
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    int ThreadFunction() override;

    // On the thread itself.
    virtual int OpenDatabase();
    virtual int CloseDatabase();
    int RunQuery(CSqlQuery& query, CDataTable* table);
    int RunBatch(const CStringArrayEx& statements, const CSqlVariableArray* variables, CDataTable* table,
                 std::string* errorText = nullptr);
    int SaveTableOnThread(CDataTable& table, const std::string& tableName, bool insertKeys);
    int GetTableNamesOnThread(std::vector<std::string>& names, bool includeTemporary);
    int BeginTransactionOnThread();
    int CommitTransactionOnThread();

    std::unique_ptr<CSqlConn> m_conn;
    CSqlQuery m_ownQuery;

private:
    int OnExecute(CSqlExecuteRequest& request);
    int OnFinalize(CSqlQuery& query);
    LRESULT OnClose(WPARAM wParam, LPARAM lParam);
    // Sends until the answer is not 5, pausing between tries; -1 when the thread does not answer.
    int SendUntilDone(UINT message, LPARAM lParam, int pauseMs);

    std::string m_databaseFile;
    std::chrono::steady_clock::time_point m_closeStart{};
    bool m_closing = false;
    bool m_closed = false;
    int m_closeTimeoutMs = kCloseTimeoutMs;
    // Queries paused inside a transaction their execute request began.
    std::set<const CSqlQuery*> m_pausedInTransaction;
};
