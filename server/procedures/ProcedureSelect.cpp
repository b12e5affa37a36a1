#include "ProcedureSelect.h"

#include "BrevaneQuery.h"
#include "DBThread.h"
#include "DataTable.h"

#include <sqlite3.h>

CDataTable SelectRows(CDBThread& db, CBrevaneQuery& query)
{
    CDataTable rows;
    if (query.ExecuteInto(db, rows) != SQLITE_OK) rows.Clear();
    return rows;
}

CDataTable SelectKeptRows(CDBThread& db, CBrevaneQuery& query, const std::vector<std::string>& tables)
{
    if (!query.GetVariables().empty()) return SelectRows(db, query);
    // The same text read for another account is kept apart: what it may read can differ.
    const std::string key = query.GetSql() + "\nu" + query.UserName + "\nr" + std::to_string(query.RightsMask);
    CDataTable rows;
    if (db.ReadKept(key, tables, rows, [&](CDataTable& into) { return query.ExecuteInto(db, into); }) != SQLITE_OK)
        rows.Clear();
    return rows;
}
