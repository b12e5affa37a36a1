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

void CBrevaneQuery::KeepStatementFor(int64_t rightsMask)
{
    if (HoldsStatement() && m_statementRights != rightsMask) Finalize();
    m_statementRights = rightsMask;
}

int CBrevaneQuery::ExecuteOn(CDBThread& thread, CDataTable* result)
{
    // Never in a transaction of its own: the flags are 0 whatever the query's transaction flag.
    BindToThread(thread);
    return thread.Execute(*this, result, 0);
}
