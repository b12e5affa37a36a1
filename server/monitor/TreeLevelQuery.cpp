#include "TreeLevelQuery.h"

#include "BoundStatement.h"
#include "DataTable.h"
#include "LogFile.h"
#include "PropertyList.h"
#include "StoredProcedures.h"
#include "StringEx.h"

#include <optional>
#include <unordered_map>

namespace {

// From this many level rows on, the attributes of every node are read in one query.
constexpr int64_t kLevelRowsReadWhole = 30;

int64_t LevelNode(CGroupTrees::TreeKind tree, int64_t nodeId, const std::string& relation)
{
    const size_t steps = EqualNoCase(relation, "peers") ? 1 : EqualNoCase(relation, "parents") ? 2 : 0;
    if (steps == 0) return nodeId;
    try
    {
        CInt64Array chain;
        GetServerGroupTrees().GetAncestors(tree, nodeId, chain);
        if (chain.GetSize() == 0) return nodeId;
        // The walk stops at a node without a parent.
        return chain.GetAt(static_cast<int64_t>(std::min<size_t>(steps, static_cast<size_t>(chain.GetSize()) - 1)));
    }
    catch (const std::exception& error)
    {
        GetLogFile().Log(LOG_THREADS, "tree walk from node %lld failed: %s\n", static_cast<long long>(nodeId), error.what());
        return nodeId;
    }
}

// The attribute rows of the level's nodes, and the column that holds their values.
const char* ReadAttributes(CDBThread& db, const TreeLevelSource& source, const CDataTable& level,
                           const CStringArrayEx& names, CDataTable& attributes)
{
    CInt64Array ids;
    for (int64_t row = 0; row < level.GetRowCount(); ++row) ids.Add(level.GetInt64(row, source.keyColumn));
    const bool whole = level.GetRowCount() >= kLevelRowsReadWhole;
    if (source.attributeTable == "Terminals")
    {
        CStoredProcedures().GetTerminalsProperties(db, whole ? nullptr : &ids, &names, attributes);
        return "GroupValue";
    }
    std::vector<BoundValue> values;
    std::string sql = "Select * from " + source.attributeTable;
    if (!whole) sql += " where " + AnyIdCondition(source.keyColumn.c_str(), ids, values);
    RunBound(db, sql, values, {.result = &attributes});
    return "Value";
}

}  // namespace

int QueryTreeLevel(CDBThread& db, const TreeLevelSource& source, CDataTable& result, int64_t nodeId,
                   const std::string& relation, const CPropertyList& filters, bool keepGroups)
{
    RunBound(db, source.levelQuery, {LevelNode(source.tree, nodeId, relation)}, {.result = &result});
    if (result.GetRowCount() == 0) return 1;

    CStringArrayEx names;
    names.Add("Type");
    names.Add("Name");
    for (size_t index = 0; index < filters.size(); ++index) names.Add(filters.GetName(index));
    CDataTable attributes;
    const char* valueColumn = ReadAttributes(db, source, result, names, attributes);
    std::unordered_map<int64_t, std::vector<int64_t>> rowsOfNode;
    for (int64_t row = 0; row < attributes.GetRowCount(); ++row)
        rowsOfNode[attributes.GetInt64(row, source.keyColumn)].push_back(row);
    const auto attributeOf = [&](int64_t node, std::string_view name) -> std::optional<std::string> {
        for (const int64_t row : rowsOfNode[node])
            if (EqualNoCase(attributes.GetString(row, "Attribute"), name)) return attributes.GetString(row, valueColumn);
        return std::nullopt;
    };

    CTableRowArray removed;
    for (int64_t row = 0; row < result.GetRowCount(); ++row)
    {
        const int64_t node = result.GetInt64(row, source.keyColumn);
        const std::optional<std::string> type = attributeOf(node, "Type");
        if (keepGroups && type && *type == "Group") continue;
        for (size_t index = 0; index < filters.size(); ++index)
        {
            const std::optional<std::string> value = attributeOf(node, filters.GetName(index));
            if (value && !EqualNoCase(*value, filters.GetValue(index)))
            {
                removed.Add(static_cast<uint64_t>(row));
                break;
            }
        }
    }
    result.RemoveRowList(removed);

    const int64_t nameColumn = result.AddColumn("Name", 1);
    const int64_t typeColumn = result.AddColumn("Type", 1);
    for (int64_t row = 0; row < result.GetRowCount(); ++row)
    {
        const int64_t node = result.GetInt64(row, source.keyColumn);
        // A node without the attribute shows it empty.
        result.SetStringAt(row, nameColumn, attributeOf(node, "Name").value_or(""));
        result.SetStringAt(row, typeColumn, attributeOf(node, "Type").value_or(""));
    }
    return 1;
}

int CompareTreeRows(const CDataTable& table, int64_t a, int64_t b)
{
    const bool groupA = table.GetString(a, "Type") == "Group";
    const bool groupB = table.GetString(b, "Type") == "Group";
    if (groupA != groupB) return groupA ? -1 : 1;
    return table.GetString(a, "Name").compare(table.GetString(b, "Name"));
}
