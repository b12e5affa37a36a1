#include "ProcedureSelect.h"

#include "BrevaneQuery.h"
#include "DBThread.h"
#include "DataTable.h"
#include "ReadCache.h"

#include <sqlite3.h>
#include <unistd.h>

CDataTable SelectRows(CDBThread& db, CBrevaneQuery& query)
{
    CDataTable rows;
    if (query.ExecuteInto(db, rows) != SQLITE_OK) rows.Clear();
    return rows;
}

CDataTable SelectKeptRows(CDBThread& db, CBrevaneQuery& query, const std::vector<std::string>& tables)
{
    // On the database thread a read may see the writes of a transaction still open.
    if (!query.GetVariables().empty() || db.GetThreadId() == gettid()) return SelectRows(db, query);
    // The same text read for another account is kept apart: what it may read can differ.
    const std::string key = query.GetSql() + "\nu" + query.UserName + "\nr" + std::to_string(query.RightsMask);
    CDataTable rows;
    if (db.ReadCache().Read(key, tables, rows, [&](CDataTable& into) { return query.ExecuteInto(db, into); }) !=
        SQLITE_OK)
        rows.Clear();
    return rows;
}
