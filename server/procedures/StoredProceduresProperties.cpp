/*
 * Resolves the attributes of terminals and users, letting the groups above an object override its
 * own values. ResolveProperties does the work for both kinds: it selects the objects' rows, gives
 * each a GroupValue and a ValueFromGroup, finds the groups above each object and applies their
 * imposing rows level by level. On the selected rows Value stays the object's own value, while
 * GroupValue ends as the effective one. The steps share row numbers of the result table, so rows
 * may be appended while they run but not moved or removed.
 */
#include "StoredProcedures.h"

#include "BrevaneQuery.h"
#include "DBThread.h"
#include "DataTable.h"
#include "Int64Array.h"
#include "LogFile.h"
#include "ProcedureSelect.h"
#include "SqlIdList.h"
#include "StringArrayEx.h"

#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// More names than this select every attribute.
constexpr size_t kMostNamedAttributes = 9;
// More listed ids than this are selected as their range.
constexpr int64_t kMostListedIds = 8;

using RowLists = std::unordered_map<int64_t, std::vector<int64_t>>;
using AncestorLists = std::unordered_map<int64_t, CInt64Array>;

// "([Attribute] = 'a' OR ...)" for 1 to 9 names; empty otherwise.
std::string AttributeCondition(const CStringArrayEx* names)
{
    // An empty condition means no filter: with no names or too many, the result holds attributes
    // beyond those asked for.
    if (!names || names->empty() || names->size() > kMostNamedAttributes) return {};
    std::string condition = "(";
    for (size_t i = 0; i < names->size(); ++i)
    {
        if (i > 0) condition += " OR ";
        condition += "[Attribute] = " + SqlQuoteString((*names)[i]);
    }
    // The parentheses keep the OR terms together when the condition is joined to the key condition
    // with AND. Without them, the second name would match rows of any object.
    return condition + ")";
}

// Step 1: the objects' rows, ordered by row id.
void SelectObjects(CDBThread& db, const std::string& table, const std::string& keyColumn, const CInt64Array* ids,
                   const std::string& attributeCondition, CDataTable& result)
{
    CBrevaneQuery query;
    query.SetTable(table, CConstructSql::StatementSelect);
    query.AddColumn("*");
    // A null or empty list adds no key condition, so the whole table is selected.
    if (ids && !ids->IsEmpty())
    {
        // A range also brings in objects that were not listed: nine ids between 10 and 500 select
        // all rows from 10 to 500. The extra objects stay in the result with their own values,
        // since groups are applied only to the listed ids.
        if (ids->GetCount() > kMostListedIds)
        {
            query.AddWhereClause(SqlIdRangeCondition(keyColumn, ids->GetMin(), ids->GetMax()), "AND");
        }
        else
        {
            CInt64Array listed;
            // 0 stands for the root in the ancestor chains and is left out of the list.
            for (const int64_t id : *ids)
                if (id != 0) listed.Add(id);
            query.AddWhereClause(SqlIdListCondition(keyColumn, listed), "AND");
        }
    }
    if (!attributeCondition.empty()) query.AddWhereClause(attributeCondition, "AND");
    // The row order matters later: of two rows with the same attribute, ApplyGroups takes the
    // first, and the rows of one group are applied in this order.
    query.AddOrderBy("id", "ASC");
    result = SelectRows(db, query);
}

// Step 6 with an id list: the rows of all the listed objects' groups. Only the groups impose
// values, so the rows are the same for every object of the same groups and are kept between reads.
void SelectGroups(CDBThread& db, const std::string& table, const std::string& keyColumn, const CInt64Array& ids,
                  const AncestorLists& chains, const std::string& attributeCondition, CDataTable& groups)
{
    CInt64Array collected;
    // Objects often share groups. The set notices repeats quickly, while the array keeps the ids
    // for the condition and its bounds.
    std::unordered_set<int64_t> seen;
    for (const int64_t id : ids)
    {
        const auto chain = chains.find(id);
        if (chain == chains.end()) continue;
        // Position 0 is the object itself, so the groups start at 1.
        for (int64_t level = 1; level < chain->second.GetCount(); ++level)
        {
            const int64_t ancestor = chain->second[level];
            if (ancestor != 0 && seen.insert(ancestor).second) collected.Add(ancestor);
        }
    }
    // Leaves `groups` without rows, which the caller takes as the sign that there is nothing to
    // apply.
    if (collected.IsEmpty()) return;

    CBrevaneQuery query;
    query.SetTable(table, CConstructSql::StatementSelect);
    query.AddColumn("*");
    // The bounds are subtracted as unsigned numbers below, because the distance between two far
    // apart signed ids could overflow.
    const int64_t low = collected.GetMin();
    const int64_t high = collected.GetMax();
    // A dense set is cheaper as its range, even though the range brings in other objects' rows.
    const bool dense = collected.GetCount() > 6 && static_cast<uint64_t>(high) - static_cast<uint64_t>(low) <
                                                      3 * static_cast<uint64_t>(collected.GetCount());
    // Seven groups from 10 to 16 span 6, which is less than 3 times 7, so they are read as a
    // range. Seven groups from 10 to 40 span 30 and are read as a list. Rows that a range brings
    // in for other ids are never applied, because ApplyGroups looks up only ids from the chains.
    query.AddWhereClause(dense ? SqlIdRangeCondition(keyColumn, low, high) : SqlIdListCondition(keyColumn, collected),
                         "AND");
    if (!attributeCondition.empty()) query.AddWhereClause(attributeCondition, "AND");
    groups = SelectKeptRows(db, query, {table});
}

// The imposing rows (UseGroupValue non-zero) of each group among the first `rowCount` rows, in row order.
RowLists ImposingRows(const CDataTable& groups, const std::string& keyColumn, int64_t rowCount)
{
    RowLists imposing;
    const int64_t key = groups.FindColumnIndex(keyColumn);
    const int64_t use = groups.FindColumnIndex("UseGroupValue");
    // Without either column no row can impose anything, and the caller stops at the empty map.
    if (key < 0 || use < 0) return imposing;
    for (int64_t row = 0; row < rowCount; ++row)
        if (groups.GetInt64At(row, use) != 0) imposing[groups.GetInt64At(row, key)].push_back(row);
    return imposing;
}

// Column positions looked up once, so that the loops need no search by name. A missing column
// gives a negative position, which has to be checked before use. The last two are not read from a
// separately selected group table, which need not have them.
struct ResultColumns
{
    explicit ResultColumns(const CDataTable& table, const std::string& keyColumn)
        : key(table.FindColumnIndex(keyColumn)),
          attribute(table.FindColumnIndex("Attribute")),
          type(table.FindColumnIndex("Type")),
          value(table.FindColumnIndex("Value")),
          groupValue(table.FindColumnIndex("GroupValue")),
          valueFromGroup(table.FindColumnIndex("ValueFromGroup"))
    {
    }
    int64_t key, attribute, type, value, groupValue, valueFromGroup;
};

// Step 7 for one object, whose rows gain those appended here: each group from the parent upward imposes its rows, so the group
// nearest the root is applied last and wins.
void ApplyGroups(CDataTable& result, const ResultColumns& columns, int64_t id, const CInt64Array& ancestors,
                 std::vector<int64_t>& objectRows, const CDataTable& groups, const ResultColumns& groupColumns,
                 const RowLists& imposing)
{
    // For the chain 12, 5, 3, 0, suppose group 5 imposes 20 and group 3 imposes 30 for the same
    // attribute. GroupValue becomes 20, then 30, and ValueFromGroup ends as 3, while the Value of
    // the object's own row stays as it was.
    for (int64_t level = 1; level < ancestors.GetCount(); ++level)
    {
        const int64_t groupId = ancestors[level];
        if (groupId == 0) continue;
        const auto found = imposing.find(groupId);
        if (found == imposing.end()) continue;
        for (const int64_t groupRow : found->second)
        {
            // Both texts are copied before any row is added, because `groups` can be the very
            // table that grows below.
            const std::string attribute = groups.GetStringAt(groupRow, groupColumns.attribute);
            const std::string value = groups.GetStringAt(groupRow, groupColumns.value);
            int64_t target = -1;
            for (const int64_t row : objectRows)
            {
                if (result.GetStringAt(row, columns.attribute) == attribute)
                {
                    target = row;
                    break;
                }
            }
            // The object has no row for this attribute, so it gets one, with the group's value as
            // both Value and GroupValue.
            if (target < 0)
            {
                target = result.AddRows(1);
                result.SetInt64At(target, columns.key, id);
                result.SetStringAt(target, columns.attribute, attribute);
                // Type is optional in both tables and is copied only when both have it.
                if (columns.type >= 0 && groupColumns.type >= 0)
                    result.SetStringAt(target, columns.type, groups.GetStringAt(groupRow, groupColumns.type));
                result.SetStringAt(target, columns.value, value);
                // Remembering the new row lets the next group with this attribute overwrite it
                // instead of adding a second one.
                objectRows.push_back(target);
            }
            result.SetStringAt(target, columns.groupValue, value);
            result.SetInt64At(target, columns.valueFromGroup, groupId);
        }
    }
}

}  // namespace

// Without ids the objects found in the table are resolved; with ids, the listed ones. Where a step
// finds nothing to apply, the procedure returns early and the rows keep the values they have by
// then.
void CStoredProcedures::ResolveProperties(CDBThread& db, const std::string& table, const std::string& keyColumn,
                                          CGroupTrees::TreeKind tree, const CInt64Array* ids,
                                          const CStringArrayEx* names, CDataTable& result)
{
    const std::string attributeCondition = AttributeCondition(names);
    SelectObjects(db, table, keyColumn, ids, attributeCondition, result);
    if (result.GetColumnCount() == 0) return;
    result.CreateIndex(keyColumn);
    result.CreateIndex("Attribute");

    CInt64Array resolve;
    if (ids)
    {
        resolve = *ids;
    }
    else
    {
        // An object has one row per attribute, so the rows of a single attribute are used to find
        // each object once. That attribute is the first one asked for, because a filtered select
        // may not contain Name. An object without such a row keeps its own values.
        const std::string first = names && !names->empty() ? names->front() : std::string("Name");
        const int64_t key = result.FindColumnIndex(keyColumn);
        const int64_t attribute = result.FindColumnIndex("Attribute");
        for (int64_t row = 0; key >= 0 && attribute >= 0 && row < result.GetRowCount(); ++row)
            if (result.GetStringAt(row, attribute) == first) resolve.Add(result.GetInt64At(row, key));
    }

    const int64_t groupValue = result.AddColumn("GroupValue", 1);
    const int64_t valueFromGroup = result.AddColumn("ValueFromGroup", 3);
    const int64_t value = result.FindColumnIndex("Value");
    const int64_t rowCount = result.GetRowCount();
    // This is already the final answer for an object on which no group imposes anything: its own
    // value, coming from group 0.
    for (int64_t row = 0; row < rowCount; ++row)
    {
        result.SetStringAt(row, groupValue, value >= 0 ? result.GetStringAt(row, value) : std::string());
        result.SetInt64At(row, valueFromGroup, 0);
    }
    // The two columns exist by now, so an empty result has the same shape as a filled one. Groups
    // add nothing to it, even for listed ids.
    if (rowCount == 0) return;

    const ResultColumns columns(result, keyColumn);
    if (columns.key < 0 || columns.attribute < 0 || columns.value < 0) return;

    // Without an id list the group rows are the result as it stands now: its first rowCount rows,
    // whose `Value` the steps below never change.
    const AncestorLists chains = GetServerGroupTrees().GetAncestorsOfEach(tree, resolve);
    CDataTable selectedGroups;
    // With an id list the result need not contain the rows of the groups, so these are selected
    // separately.
    if (ids)
    {
        SelectGroups(db, table, keyColumn, *ids, chains, attributeCondition, selectedGroups);
        if (selectedGroups.GetRowCount() == 0) return;
    }
    // This is a reference, not a copy: without ids, rows appended to the result appear in `groups`
    // as well.
    const CDataTable& groups = ids ? selectedGroups : result;
    const ResultColumns groupColumns(groups, keyColumn);
    if (groupColumns.attribute < 0 || groupColumns.value < 0) return;
    // The map is built before any row is appended, so an attribute that a group receives from
    // above is not passed on as its own.
    const RowLists imposing = ImposingRows(groups, keyColumn, ids ? groups.GetRowCount() : rowCount);
    if (imposing.empty()) return;

    // Lists each object's rows once, so that ApplyGroups need not search the whole table for each
    // attribute.
    RowLists objectRows;
    for (int64_t row = 0; row < rowCount; ++row) objectRows[result.GetInt64At(row, columns.key)].push_back(row);
    for (const int64_t id : resolve)
    {
        const auto chain = chains.find(id);
        // A chain of two is the object and the root's 0, with no group between them. The shortest
        // one with a group has three ids, such as 12, 5, 0.
        if (chain == chains.end() || chain->second.GetCount() < 3) continue;
        // For an object without rows the lookup creates an empty list, and the imposed attributes
        // are then appended. An id listed twice finds the rows of its first pass again and gains
        // no duplicates.
        ApplyGroups(result, columns, id, chain->second, objectRows[id], groups, groupColumns, imposing);
    }
}

void CStoredProcedures::GetTerminalProperties(CDBThread& db, int64_t terminalId, const CStringArrayEx* names,
                                              CDataTable& result)
{
    CInt64Array ids;
    ids.Add(terminalId);
    GetTerminalsProperties(db, &ids, names, result);
}

// A null list resolves all terminals. An exception from the selects passes on to the caller here,
// unlike in the version for users.
void CStoredProcedures::GetTerminalsProperties(CDBThread& db, const CInt64Array* terminalIds,
                                               const CStringArrayEx* names, CDataTable& result)
{
    ResolveProperties(db, "Terminals", "TerminalId", CGroupTrees::TerminalTree, terminalIds, names, result);
}

void CStoredProcedures::GetUserProperties(CDBThread& db, int64_t userId, const CStringArrayEx* names,
                                          CDataTable& result)
{
    CInt64Array ids;
    ids.Add(userId);
    GetUsersProperties(db, &ids, names, result);
}

void CStoredProcedures::GetUsersProperties(CDBThread& db, const CInt64Array* userIds, const CStringArrayEx* names,
                                           CDataTable& result)
{
    // A failure is logged and not passed on, so the caller gets whatever the result held at that
    // moment.
    try
    {
        ResolveProperties(db, "Users", "UserId", CGroupTrees::UserTree, userIds, names, result);
    }
    catch (const std::exception& error)
    {
        GetLogFile().LogAlways("Resolving user properties failed: %s\n", error.what());
    }
}
