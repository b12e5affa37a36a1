/*
 * Decides whether a terminal needs the shadow module and builds the row for that module. The check
 * takes the ids from the terminal's property value and reads the types of those groups from the
 * database; one exact "VNC" is enough. The row is appended to the caller's table, after the rows
 * it already holds.
 */
#include "ShadowModule.h"

#include "BoundStatement.h"
#include "DataTable.h"
#include "PropertyValues.h"
#include "StringArrayEx.h"

#include <utility>

bool InShadowGroup(CDBThread& db, const CDataTable& properties)
{
    const int64_t row = FindPropertyRow(properties, "TerminalServerGroup");
    if (row < 0) return false;
    CStringArrayEx ids;
    ids.Split(properties.GetString(row, "Value"));
    std::string condition;
    std::vector<BoundValue> values;
    // Ids "4" and "9" give "id=? or id=?" with two bound values, so the text of an id never
    // becomes part of the statement.
    for (const std::string& id : ids)
    {
        condition += condition.empty() ? "id=?" : " or id=?";
        values.push_back(id);
    }
    // Without an id the statement would end in a bare "where".
    if (values.empty()) return false;
    CDataTable types;
    RunBound(db, "Select GroupType from TerminalServerGroups where " + condition, values,
             {.result = &types, .cachedFrom = {"TerminalServerGroups"}});
    for (int64_t type = 0; type < types.GetRowCount(); ++type)
        if (types.GetStringAt(type, 0) == "VNC") return true;
    return false;
}

void AddShadowModule(CDataTable& modules, int64_t terminalId)
{
    const std::pair<const char*, int> columns[] = {{"TermId", 3},      {"ModId", 1},  {"InstallId", 3}, {"Download", 1},
                                                   {"Description", 1}, {"Version", 1}, {"Order", 3},     {"Use", 3},
                                                   {"FromGroup", 3},   {"ReqOK", 3}};
    // Columns that the module list already has are kept as they are; an empty table gets all ten
    // here, before the row is added.
    for (const auto& [name, type] : columns)
        if (!modules.FindColumn(name)) modules.AddColumn(name, type);
    const int64_t row = modules.AddRows(1);
    modules.SetInt64(row, "TermId", terminalId);
    modules.SetString(row, "ModId", "TERM_SHADOW");
    modules.SetInt64(row, "InstallId", 0);
    modules.SetString(row, "Download", "");
    modules.SetString(row, "Description", "Terminal Shadow Module");
    modules.SetString(row, "Version", "");
    modules.SetInt64(row, "Order", 1);
    modules.SetInt64(row, "Use", 1);
    modules.SetInt64(row, "FromGroup", 0);
    modules.SetInt64(row, "ReqOK", 1);
}
