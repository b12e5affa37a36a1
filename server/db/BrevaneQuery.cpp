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
    // The threaded query binds and re-binds; the database thread takes it from there.
    return ExecuteOnThread(thread, result);
}
