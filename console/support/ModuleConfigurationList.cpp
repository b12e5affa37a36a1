/*
 * Loads, orders and saves the modules attached to a terminal or group. Load fetches the list
 * through LoadModuleList, then fills in descriptions and the property and settings flags, and
 * finally sorts by Order. Save treats each entry according to its Removed and Modified flags and
 * gives a new module its server id before its settings are written. MoveUp and MoveDown change
 * only the position in memory and mark the moved entry Modified.
 */
#include "ModuleConfigurationList.h"

#include "Server.h"
#include "TerminalConfiguration.h"

#include <algorithm>
#include <map>

namespace {

// The modules "ModuleList" gives for the list's id, with the node's values of their properties.
void AppendModules(CModuleConfigurationList& list, CServer* server, int64_t listId, int64_t nodeId, bool fromGroup)
{
    // The two ids differ for a node that takes its parent's modules: listId says whose modules are
    // listed, nodeId whose parameter values are read.
    if (!server) return;
    CDataTable request;
    request.AddColumn("Id", 3);
    request.SetInt64At(request.AddRows(1), 0, listId);
    CDataTable modules;
    if (!server->Execute("ModuleList", &request, &modules)) return;
    for (int64_t row = 0; row < modules.GetRowCount(); ++row) {
        CModuleConfiguration module(server);
        // Modules listed for a parent are inherited from the node's point of view, whatever the
        // server's own flag says about them.
        module.FromGroup = fromGroup || modules.GetInt64(row, "FromGroup") != 0;
        module.InstallId = modules.GetInt(row, "InstallId");
        module.ModId = modules.GetString(row, "ModId");
        module.Order = modules.GetInt(row, "Order");
        module.Used = modules.GetInt64(row, "Use") != 0;
        module.LoadParameters(nodeId);
        list.push_back(std::move(module));
    }
}

// (key column text, count) of a grouped count query.
std::map<std::string, int64_t> Counts(CServer* server, const std::string& table, const std::string& key, int64_t nodeId)
{
    std::map<std::string, int64_t> counts;
    CComSqlQuery query;
    query.SetTable(table, CConstructSql::StatementSelect);
    query.AddColumn(key);
    query.AddColumnAs("count()", "count");
    // Zero leaves out the terminal condition, so the count covers the whole table.
    if (nodeId != 0) query.AddWhereInt64("TermId", nodeId, "=", "AND");
    query.AddGroupBy(key);
    CDataTable rows;
    // A failed query gives an empty map, which the callers read as a count of zero for every key.
    if (!server->Query(query, rows) || rows.GetColumnCount() < 2) return counts;
    for (int64_t row = 0; row < rows.GetRowCount(); ++row) counts[rows.GetStringAt(row, 0)] = rows.GetInt64At(row, 1);
    return counts;
}

} // namespace

// A negative id stands for a node not saved yet, which has no list of its own. With nodeId -1 and
// parent 12, the modules of 12 are listed and their parameters are loaded for -1. A node without a
// parent then gets no modules.
void CModuleConfigurationList::LoadModuleList(CTerminalConfiguration& configuration, int64_t nodeId)
{
    if (nodeId < 0)
        LoadFromParent(configuration, nodeId);
    else
        AppendModules(*this, configuration.GetServer(), nodeId, nodeId, false);
}

void CModuleConfigurationList::LoadFromParent(CTerminalConfiguration& configuration, int64_t nodeId)
{
    if (configuration.GetParentId() > 0)
        AppendModules(*this, configuration.GetServer(), configuration.GetParentId(), nodeId, true);
}

// Entries are appended, so calling this on a filled list keeps the old ones and adds the loaded
// ones after them.
void CModuleConfigurationList::Load(CTerminalConfiguration& configuration, int64_t nodeId)
{
    LoadModuleList(configuration, nodeId);
    CServer* server = configuration.GetServer();
    if (empty() || !server) return;
    CComSqlQuery query;
    query.SetTable("Modules", CConstructSql::StatementSelect);
    query.AddColumn("ModId");
    query.AddColumn("Description");
    CDataTable descriptions;
    // The result is not checked: after a failure the modules stay usable with empty descriptions.
    server->Query(query, descriptions);
    const auto description = [&descriptions](const std::string& modId) {
        for (int64_t row = 0; row < descriptions.GetRowCount(); ++row)
            if (descriptions.GetString(row, "ModId") == modId) return descriptions.GetString(row, "Description");
        return std::string();
    };
    // Properties belong to the kind of module, so they are counted by ModId over the whole table,
    // while settings belong to one install on one node.
    const auto properties = Counts(server, "ModuleProperties", "ModId", 0);
    for (CModuleConfiguration& module : *this) {
        if (module.Removed) continue;
        module.Description = description(module.ModId);
        const auto found = properties.find(module.ModId);
        module.HasProperties = found != properties.end() && found->second != 0;
    }
    const auto settings = Counts(server, "ModuleSettings", "InstallId", nodeId);
    for (CModuleConfiguration& module : *this) {
        // Counts keys its map by column text, so install 7 has to be looked up as "7".
        const auto found = settings.find(std::to_string(module.InstallId));
        module.HasSettings = found != settings.end() && found->second != 0;
    }
    // A stable sort keeps the server's sequence among modules that share the same Order.
    std::stable_sort(begin(), end(), [](const CModuleConfiguration& a, const CModuleConfiguration& b) { return a.Order < b.Order; });
}

namespace {

// The rows of the module's install, of this terminal only (a group's by install alone).
void WhereInstall(CConstructSql& sql, int32_t installId, int64_t nodeId, bool terminal)
{
    sql.AddWhereInt("InstallId", installId, "=", "AND");
    if (terminal) sql.AddWhereInt64("TermId", nodeId, "=", "AND");
}

// Looks for an existing row first, then deletes, updates or inserts. An insert also changes the
// module, which takes the id the server gave.
bool SaveModuleRow(CServer* server, CModuleConfiguration& module, int64_t nodeId)
{
    CComSqlQuery existing;
    existing.SetTable("ConfiguredModules", CConstructSql::StatementSelect);
    existing.AddColumn("InstallId");
    existing.AddWhereInt64("TermId", nodeId, "=", "AND");
    existing.AddWhereInt("InstallId", module.InstallId, "=", "AND");
    CDataTable found;
    if (!server->Query(existing, found)) return false;
    CComSqlQuery write;
    if (found.GetRowCount() > 0) {
        // An inherited module that is in use needs no row of the node's own, so the existing one
        // goes. One that is switched off keeps its row, because that row records Used as 0.
        if (module.FromGroup && module.Used) {
            write.SetTable("ConfiguredModules", CConstructSql::StatementDelete);
        } else {
            write.SetTable("ConfiguredModules", CConstructSql::StatementUpdate);
            write.AddSetInt("Order", module.Order);
            write.AddSetInt("Used", module.Used ? 1 : 0);
        }
        write.AddWhereInt64("TermId", nodeId, "=", "AND");
        write.AddWhereInt("InstallId", module.InstallId, "=", "AND");
        return server->ExecuteQuery(write);
    }
    write.SetTable("ConfiguredModules", CConstructSql::StatementInsert);
    write.AddValueString("ModId", module.ModId, true);
    write.AddValueInt64("TermId", nodeId);
    write.AddValueInt("Order", module.Order);
    write.AddValueInt("Used", module.Used ? 1 : 0);
    CDataTable inserted;
    // Settings under an id the server never gave would belong to no module.
    if (!server->Query(write, inserted) || inserted.GetLastInsertRowId() <= 0) return false;
    // Replaces the temporary negative id, for example -1, so that SaveSettings, which runs next,
    // stores its rows under the real install.
    module.InstallId = int32_t(inserted.GetLastInsertRowId());
    return true;
}

} // namespace

// One module's failure does not stop the loop; it only makes the final result false.
bool CModuleConfigurationList::Save(CTerminalConfiguration& configuration, int64_t nodeId)
{
    CServer* server = configuration.GetServer();
    if (!server) return false;
    bool saved = true;
    for (CModuleConfiguration& module : *this) {
        bool moduleSaved = true;
        if (module.Removed) {
            std::vector<std::string> statements;
            for (const char* table : {"ConfiguredModules", "ModuleSettings"}) {
                CConstructSql sql;
                sql.SetTable(table, CConstructSql::StatementDelete);
                // For a Kind other than 4 the TermId condition is dropped, so the deletes reach
                // the rows of this install under every terminal.
                WhereInstall(sql, module.InstallId, nodeId, configuration.Kind == 4);
                statements.push_back(sql.GetSql());
            }
            moduleSaved = server->SqlQueries(statements);
        } else if (module.Modified) {
            // The order matters: settings are written only after the row is saved, since a new
            // module has no lasting InstallId before that.
            moduleSaved = SaveModuleRow(server, module, nodeId) && module.SaveSettings(nodeId);
        } else {
            moduleSaved = module.SaveSettings(nodeId);
        }
        // The flag survives a failure, so a later Save writes the row again.
        if (moduleSaved) module.Modified = false;
        saved = saved && moduleSaved;
    }
    return saved;
}

bool CModuleConfigurationList::MoveUp(const CModuleConfiguration& module)
{
    const auto found = std::find_if(begin(), end(), [&](const CModuleConfiguration& m) { return m.InstallId == module.InstallId; });
    // An inherited entry directly above is a barrier: the module cannot pass ahead of what the
    // group supplies.
    if (found == end() || found == begin() || std::prev(found)->FromGroup) return false;
    // The entry is copied first because erase destroys it and invalidates the iterator.
    CModuleConfiguration moved = *found;
    moved.Modified = true;
    // In A, B, C with C moving up, erase returns the end, one step back is B, and inserting before
    // B gives A, C, B.
    const auto at = erase(found) - 1;
    insert(at, std::move(moved));
    return true;
}

bool CModuleConfigurationList::MoveDown(const CModuleConfiguration& module)
{
    const auto found = std::find_if(begin(), end(), [&](const CModuleConfiguration& m) { return m.InstallId == module.InstallId; });
    if (found == end() || std::next(found) == end()) return false;
    CModuleConfiguration moved = *found;
    moved.Modified = true;
    // In A, B, C with A moving down, erase returns B, one step on is C, and inserting before C
    // gives B, A, C. When the moved entry was next to last, the step reaches the end and the
    // insert appends.
    const auto at = erase(found) + 1;
    insert(at, std::move(moved));
    return true;
}
