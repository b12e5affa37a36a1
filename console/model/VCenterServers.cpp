/*
 * Reads the type and name attributes of the vCenter servers and pivots them, so that attribute
 * rows sharing a ServerId become one row.
 */
#include "VCenterServers.h"

#include "ComSqlQuery.h"
#include "DataTable.h"
#include "Server.h"

#include <string>
#include <vector>

bool LoadVCenterServers(CServer* server, CDataTable& servers)
{
    servers.Clear();
    if (!server) return false;
    CComSqlQuery query;
    query.SetTable("VMServer", CConstructSql::StatementSelect);
    query.AddColumn("ServerId");
    query.AddColumn("Attribute");
    query.AddColumn("Value");
    query.AddWhereClause("(Attribute = 'Type' OR Attribute = 'Name')", "AND");
    CDataTable attributes;
    if (!server->Query(query, attributes) || attributes.GetRowCount() == 0) return false;
    const std::vector<std::string> values{"Value"};
    attributes.Pivot(servers, "ServerId", "Attribute", true, &values);
    // Both columns must exist for success, so a caller can read them without looking for them
    // first.
    return servers.FindColumn("Type") && servers.FindColumn("Name");
}
