/*
 * Reads the terminal tree and the effective attributes of its entries, then keeps those that are
 * down, replaceable and not named "Default". Both list builders check the replacement setting
 * first and return an empty result without reading the tree when it is off. They match two reads
 * in memory by terminal id: entries from the tree query and attributes from the stored procedure.
 * One builder fills a sorted table for a single group; the other fills two parallel name lists for
 * the whole tree, with stricter conditions on type and name.
 */
#include "ReplacementCandidates.h"

#include "BoundStatement.h"
#include "DataTable.h"
#include "Int64Array.h"
#include "StoredProcedures.h"
#include "StringArrayEx.h"
#include "TerminalIdentification.h"

#include <strings.h>

#include <map>
#include <optional>
#include <utility>

namespace {

// Above this many children the attributes of every terminal are read at once.
constexpr size_t kMostChildrenReadById = 29;

struct TreeEntry
{
    int64_t id = 0;
    int64_t parentId = 0;
    bool up = false;
};

// Tree entries (all, or those under one group) in query order; an entry with any "UP" monitor
// connection counts as up, and an entry with several connections is listed once.
std::vector<TreeEntry> SelectTreeEntries(CDBThread& db, std::optional<int64_t> parentId)
{
    CDataTable rows;
    // The left join keeps entries that have no monitor connection at all; they have no "UP" state
    // and so count as down.
    const std::string sql =
        "Select Tree.TerminalId as TerminalId, Tree.ParentId as ParentId, MonitorConnections.State as State from Tree "
        "left join MonitorConnections on MonitorConnections.TerminalId=Tree.TerminalId";
    if (parentId)
        RunBound(db, sql + " where Tree.ParentId=?", {*parentId}, {.result = &rows});
    else
        RunBound(db, sql, {}, {.result = &rows});
    std::vector<TreeEntry> entries;
    std::map<int64_t, size_t> positions;
    for (int64_t row = 0; row < rows.GetRowCount(); ++row)
    {
        const int64_t id = rows.GetInt64(row, "TerminalId");
        const bool up = rows.GetString(row, "State") == "UP";
        // The map holds indexes into entries, which stay valid while the vector grows. Rows (7,
        // DOWN) and (7, UP) give one entry for 7 at its first position, with up true.
        const auto [at, added] = positions.emplace(id, entries.size());
        if (added)
            entries.push_back({id, rows.GetInt64(row, "ParentId"), up});
        else
            entries[at->second].up = entries[at->second].up || up;
    }
    return entries;
}

using Attributes = std::map<std::pair<int64_t, std::string>, std::string>;

// The effective Type, Replaceable and Name of the listed terminals (all without a list).
Attributes ReadCandidateAttributes(CDBThread& db, const CInt64Array* ids)
{
    CStringArrayEx names;
    names.Add("Type");
    names.Add("Replaceable");
    names.Add("Name");
    CDataTable properties;
    CStoredProcedures().GetTerminalsProperties(db, ids, &names, properties);
    Attributes attributes;
    // emplace keeps the first value when a terminal and attribute pair comes twice.
    for (int64_t row = 0; row < properties.GetRowCount(); ++row)
        attributes.emplace(std::make_pair(properties.GetInt64(row, "TerminalId"), properties.GetString(row, "Attribute")),
                           properties.GetString(row, "GroupValue"));
    return attributes;
}

// Null means there is no row for the attribute. The pointer refers into the map and is good only
// while the map lives.
const std::string* Find(const Attributes& attributes, int64_t id, const char* name)
{
    const auto at = attributes.find({id, name});
    return at == attributes.end() ? nullptr : &at->second;
}

}  // namespace

int CompareReplacementCandidates(const CDataTable& table, uint64_t a, uint64_t b)
{
    const int64_t rowA = static_cast<int64_t>(a);
    const int64_t rowB = static_cast<int64_t>(b);
    const int byType = strcasecmp(table.GetString(rowA, "Type").c_str(), table.GetString(rowB, "Type").c_str());
    if (byType != 0) return byType;
    return strcasecmp(table.GetString(rowA, "Name").c_str(), table.GetString(rowB, "Name").c_str());
}

void ListReplacementCandidates(CDBThread& db, int64_t groupId, CDataTable& candidates)
{
    candidates.Clear();
    // The columns are made before the early returns, so the caller gets a table with Id, Name and
    // Type even when nothing is offered.
    candidates.AddColumn("Id", 3);
    candidates.AddColumn("Name", 1);
    candidates.AddColumn("Type", 1);
    if (!ReadUnknownTerminalSettings(db).replacement) return;
    const std::vector<TreeEntry> entries = SelectTreeEntries(db, groupId);
    if (entries.empty()) return;
    CInt64Array ids;
    for (const TreeEntry& entry : entries) ids.Add(entry.id);
    // 29 children are asked for by id; with 30 the null list fetches every terminal, and the extra
    // rows are never looked up.
    const Attributes attributes = ReadCandidateAttributes(db, entries.size() <= kMostChildrenReadById ? &ids : nullptr);
    for (const TreeEntry& entry : entries)
    {
        const std::string* replaceable = Find(attributes, entry.id, "Replaceable");
        if (entry.up || !replaceable || *replaceable != "YES") continue;
        const std::string* type = Find(attributes, entry.id, "Type");
        const std::string* name = Find(attributes, entry.id, "Name");
        // A missing name becomes "Unknown" before the "Default" test, so such an entry is still
        // listed.
        const std::string nameText = name ? *name : "Unknown";
        if (nameText == "Default") continue;
        const int64_t row = candidates.AddRows(1);
        candidates.SetInt64(row, "Id", entry.id);
        candidates.SetString(row, "Name", nameText);
        candidates.SetString(row, "Type", type ? *type : "Unknown");
    }
    candidates.Sort(CompareReplacementCandidates);
}

ReplaceableTerminals ListReplaceableTerminals(CDBThread& db)
{
    ReplaceableTerminals list;
    if (!ReadUnknownTerminalSettings(db).replacement) return list;
    // Read for every terminal, because the names of the parent groups are looked up in the same
    // map.
    const Attributes attributes = ReadCandidateAttributes(db, nullptr);
    for (const TreeEntry& entry : SelectTreeEntries(db, std::nullopt))
    {
        const std::string* type = Find(attributes, entry.id, "Type");
        const std::string* replaceable = Find(attributes, entry.id, "Replaceable");
        const std::string* name = Find(attributes, entry.id, "Name");
        // Unlike in the group listing, a missing Type or Name excludes the entry here, and so does
        // any type other than "Terminal".
        if (entry.up || !type || *type != "Terminal" || !replaceable || *replaceable != "YES" || !name ||
            *name == "Default")
            continue;
        const std::string* groupName = Find(attributes, entry.parentId, "Name");
        // Both lists grow together, so the same index gives a terminal and its group.
        list.names.push_back(*name);
        list.groupNames.push_back(groupName && !groupName->empty() ? *groupName : "None");
    }
    return list;
}
