/*
 * Fills the caller's five tables, one query after another. The server and virtual object tables do
 * not depend on the object, while the override tables are selected by its type together with its
 * own id or the group's id. Indexes are built after the rows are loaded.
 */
#include "ServerAndOverrideTables.h"

#include "BoundStatement.h"
#include "DataTable.h"

namespace {

void LoadOverrides(CDBThread& db, const std::string& objectType, int64_t objectId, CDataTable& table)
{
    RunBound(db, "Select * from ConfigurationOverride where ObjectType=? and ObjectId=?", {objectType, objectId},
             {.result = &table, .cachedFrom = {"ConfigurationOverride"}});
    table.CreateIndex("OverrideObjectId");
}

}  // namespace

void LoadServerAndOverrideTables(CDBThread& db, const std::string& objectType, int64_t objectId, int64_t groupId,
                                 const ServerAndOverrideTables& tables)
{
    RunBound(db, "Select Id, HostName as Name, IPAddress, Disabled from TerminalServers", {},
             {.result = &tables.terminalServers, .cachedFrom = {"TerminalServers"}});
    tables.terminalServers.CreateIndex("Id");
    LoadOverrides(db, objectType, objectId, tables.overrides);
    // With equal ids the overrides are already in the object's own table; clearing also drops
    // group rows left from an earlier load.
    if (groupId != objectId)
        LoadOverrides(db, objectType, groupId, tables.groupOverrides);
    else
        tables.groupOverrides.Clear();
    RunBound(db, "Select * from VMObject where Property in ('Name','HostName','IPAddress')", {},
             {.result = &tables.virtualObjects, .cachedFrom = {"VMObject"}});
    RunBound(db, "Select * from VMObjectIdMap", {}, {.result = &tables.virtualIds, .cachedFrom = {"VMObjectIdMap"}});
}
