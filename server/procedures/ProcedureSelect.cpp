#include "ProcedureSelect.h"

#include "BrevaneQuery.h"
#include "DataTable.h"

#include <sqlite3.h>

CDataTable SelectRows(CDBThread& db, CBrevaneQuery& query)
{
    CDataTable rows;
    if (query.ExecuteInto(db, rows) != SQLITE_OK) rows.Clear();
    return rows;
}
