/*
 * Fetches the "Name" attribute rows of the Terminals table as id and value; a null server gives
 * false without a query being sent.
 */
#include "TerminalNames.h"

#include "ComSqlQuery.h"
#include "Server.h"

bool QueryTerminalNames(CServer* server, CDataTable& names)
{
    CComSqlQuery query;
    query.SetTable("Terminals", CConstructSql::StatementSelect);
    query.AddColumn("TerminalId");
    query.AddColumn("Value");
    query.AddWhereString("Attribute", "Name", "=", "and", true);
    return server && server->Query(query, names);
}
