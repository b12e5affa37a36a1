#pragma once
// A query that runs on a SQL server thread. Its statement is always prepared, stepped and
// finalised on the thread it is bound to.
#include "SqlQuery.h"

class CDataTable;
class CSqlServerThread;

class CSqlThreadedQuery : public CSqlQuery
{
public:
    CSqlThreadedQuery() = default;
    ~CSqlThreadedQuery() override;

    // Binds the query to the thread (finalising its statement on a previous thread first) and
    // runs it there.
    int ExecuteOnThread(CSqlServerThread& thread, CDataTable* table = nullptr);
    int Execute(CSqlServerThread& thread, CDataTable* table = nullptr) { return ExecuteOnThread(thread, table); }
    int Execute(CSqlServerThread& thread, CDataTable& table) { return ExecuteOnThread(thread, &table); }

    void Reset() override;
    void SetInTransaction(bool inTransaction) { m_inTransaction = inTransaction; }
    bool GetInTransaction() const { return m_inTransaction; }

protected:
    // Binds the query to the thread, finalising its statement on the thread it ran on before.
    void BindToThread(CSqlServerThread& thread);

private:
    // A statement or a paused run of the query is on its thread: only the thread may end it.
    bool LeftOnThread() const;

    CSqlServerThread* m_thread = nullptr;
    bool m_inTransaction = false;
};
