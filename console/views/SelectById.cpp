/*
 * Builds a single-condition select on the given server; the query's result is dropped, so callers
 * check the row count.
 */
#include "SelectById.h"

#include "Server.h"

CDataTable SelectById(CServer& server, const char* table, const char* column, const char* key, int64_t id)
{
    CComSqlQuery query;
    query.SetTable(table, CConstructSql::StatementSelect);
    query.AddColumn(column);
    query.AddWhereInt64(key, id, "=", "");
    CDataTable rows;
    server.Query(query, rows);
    return rows;
}
