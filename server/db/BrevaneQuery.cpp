#include "BrevaneQuery.h"

#include "DBThread.h"

void CBrevaneQuery::Reset()
{
    CSqlThreadedQuery::Reset();
    ForwardToMaster = false;
    ForwardAlways = false;
    Replicable = false;
    RightsMask = kAllRights;
}

bool CBrevaneQuery::KeptStatementFor(int64_t rightsMask, bool bounded)
{
    if (HoldsStatement() && m_statementRights == rightsMask && m_statementBounded == bounded &&
        GetSql() == sqlite3_sql(m_stmt))
        return m_statementReplicable;
    Finalize();
    m_statementRights = rightsMask;
    m_statementBounded = bounded;
    return true;
}

void CBrevaneQuery::KeepStatement(bool replicable)
{
    // A statement of a longer text would bring its mark to a text it is only part of.
    if (HoldsStatement() && GetSql() == sqlite3_sql(m_stmt))
        m_statementReplicable = replicable;
    else
        Finalize();
}

int CBrevaneQuery::ExecuteOn(CDBThread& thread, CDataTable* result)
{
    // Never in a transaction of its own: the flags are 0 whatever the query's transaction flag.
    BindToThread(thread);
    return thread.Execute(*this, result, 0);
}
