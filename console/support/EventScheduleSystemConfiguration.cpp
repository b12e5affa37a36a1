/*
 * Loads the scheduled events of the whole server and finds the owner's name of a row on request.
 * GetObjectName chooses a table and a cache by the row's ObjectType, and CachedName searches that
 * cache before it queries the server. The four caches start without columns and take their layout
 * from the first row the server returns.
 */
#include "EventScheduleSystemConfiguration.h"

#include "Server.h"

void CEventScheduleSystemConfiguration::LoadAll()
{
    // Conditions left in the query would narrow the load to part of the table.
    Query.ClearWhere();
    Load();
    Rows.AddKeyColumn("id");
}

namespace {

// The name from the cache, else from the server, whose row then joins the cache.
std::string CachedName(CServer* server, CDataTable& cache, const char* table, const char* idColumn,
                       const char* nameColumn, bool attributeRows, int64_t id)
{
    // A cache that has no columns yet cannot be searched by id, so it counts as a miss.
    const int64_t cached = cache.GetColumnCount() ? cache.FindRowInt64(idColumn, id) : -1;
    if (cached >= 0) return cache.GetString(cached, nameColumn);
    if (!server) return {};
    CComSqlQuery query;
    query.SetTable(table, CConstructSql::StatementSelect);
    query.AddColumn(idColumn);
    query.AddColumn(nameColumn);
    // Terminals and Users hold one row per attribute, so the id alone would not single out the
    // name.
    if (attributeRows) query.AddWhereString("Attribute", "Name", "=", "AND", true);
    query.AddWhereInt64(idColumn, id, "=", "AND");
    CDataTable result;
    // A failed query or an unknown id is not cached, so the next call for it asks the server
    // again.
    if (!server->Query(query, result) || result.GetRowCount() == 0) return {};
    if (cache.GetColumnCount() == 0) result.CopyStructureTo(cache);
    cache.AppendRows(result, 0, 1);
    return result.GetString(0, nameColumn);
}

} // namespace

std::string CEventScheduleSystemConfiguration::GetObjectName(int64_t row)
{
    const std::string type = Rows.GetString(row, "ObjectType");
    const int64_t id = Rows.GetInt64(row, "ObjectId");
    if (type == "terminal") return CachedName(Server, TerminalNames, "Terminals", "TerminalId", "Value", true, id);
    if (type == "user") return CachedName(Server, UserNames, "Users", "UserId", "Value", true, id);
    if (type == "terminalserver") return CachedName(Server, TerminalServerNames, "TerminalServers", "id", "Name", false, id);
    if (type == "terminalservergroup")
        return CachedName(Server, TerminalServerGroupNames, "TerminalServerGroups", "id", "Name", false, id);
    return {};
}
