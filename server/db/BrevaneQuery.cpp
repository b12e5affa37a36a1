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

int CBrevaneQuery::ExecuteOn(CDBThread& thread, CDataTable* result)
{
    // Never in a transaction of its own: the flags are 0 whatever the query's transaction flag.
    BindToThread(thread);
    return thread.Execute(*this, result, 0);
}
