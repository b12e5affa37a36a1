/*
 * Resolves lists of display client ids against the database. ParseIdList turns text into the id
 * array that both look-ups take. GetGroupNames appends one name per id, while GetGroupOverlayIds
 * replaces the output with what the owner table returns.
 */
#include "GroupNames.h"

#include "BoundStatement.h"
#include "DataTable.h"
#include "DisplayClientLines.h"

namespace {

// Short lists are read by id; longer ones read the whole table.
constexpr int64_t kFilteredIdLimit = 6;

}  // namespace

CTableIdArray ParseIdList(const std::string& text)
{
    CTableIdArray ids;
    ids.AddFromString(text);
    return ids;
}

void GetGroupNames(CDBThread& db, const CTableIdArray& groupIds, CStringArrayEx& names)
{
    std::string sql = "Select Id, Name from TerminalServerGroups";
    std::vector<BoundValue> values;
    // Lists of 1 to 5 ids are filtered in SQL. With none, or with 6 and more, all rows are read;
    // the names come out the same because the loop below picks rows by id.
    if (groupIds.GetSize() > 0 && groupIds.GetSize() < kFilteredIdLimit)
        sql += " where " + AnyIdCondition("Id", groupIds, values);
    CDataTable groups;
    RunBound(db, sql, values, {.result = &groups, .cachedFrom = {"TerminalServerGroups"}});
    for (int64_t index = 0; index < groupIds.GetSize(); ++index)
    {
        const int64_t row = groups.FindRowInt64("Id", groupIds.GetAt(index));
        names.Add(row < 0 ? std::string() : KeyPrefix(groups.GetString(row, "Name")));
    }
}

void GetGroupOverlayIds(CDBThread& db, const CTableIdArray& groupIds, CInt64Array& overlayIds)
{
    // Leaving before RemoveAll is what preserves the caller's overlays for an empty list.
    if (groupIds.GetSize() == 0) return;
    overlayIds.RemoveAll();
    std::vector<BoundValue> values;
    const std::string condition = AnyIdCondition("GroupId", groupIds, values);
    CDataTable owners;
    RunBound(db, "Select OverlayId from OverlayOwner where " + condition, values,
             {.result = &owners, .cachedFrom = {"OverlayOwner"}});
    for (int64_t row = 0; row < owners.GetRowCount(); ++row) overlayIds.Add(owners.GetInt64(row, "OverlayId"));
}
