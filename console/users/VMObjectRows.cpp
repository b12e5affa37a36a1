/*
 * Reads an inventory object's properties as rows and picks single values out of them by name.
 */
#include "VMObjectRows.h"

#include "ComSqlQuery.h"
#include "Server.h"

bool QueryVMObject(CServer& server, int64_t objectId, CDataTable& rows)
{
    CComSqlQuery query;
    query.SetTable("VMObject", CConstructSql::StatementSelect);
    query.AddColumn("ObjectId");
    query.AddColumn("Property");
    query.AddColumn("Value");
    query.AddWhereInt64("ObjectId", objectId, "=", "");
    server.Query(query, rows);
    // True says nothing about the rows: an object without properties also gives true.
    return server.IsConnected();
}

std::string VMPropertyValue(const CDataTable& rows, const char* name, const char* nameColumn)
{
    // A table without these columns yields "" instead of a lookup in a missing column.
    if (!rows.FindColumn(nameColumn) || !rows.FindColumn("Value")) return {};
    return rows.LookupStringByString(nameColumn, name, "Value");
}
