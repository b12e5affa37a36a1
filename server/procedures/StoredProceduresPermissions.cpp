/*
 * Works out which of the given server groups a user may see on a terminal. The terminal has to
 * admit the user first; if it does not, or if no groups are given, the answer is false with an
 * empty list. After that each grant of a group lets the group through by the name of its access
 * group or because the user holds the same access group.
 */
#include "StoredProcedures.h"

#include "BrevaneQuery.h"
#include "DBThread.h"
#include "DataTable.h"
#include "Int64Array.h"
#include "ProcedureSelect.h"
#include "SqlIdList.h"
#include "StringEx.h"

namespace {

// The access groups granted to objects of the type, with their names as `name`.
CDataTable Grants(CDBThread& db, const std::string& objectType, const std::string& objectCondition)
{
    CBrevaneQuery query;
    query.SetTable("Permissions", CConstructSql::StatementSelect);
    query.AddColumn("permissions.*");
    query.AddColumnAs("accessgroups.name", "name");
    // With this inner join, a permission whose access group does not exist yields no row and so
    // grants nothing.
    query.AddJoinOn("AccessGroups", "permissions.accessgroup = accessgroups.id", "", "JOIN");
    query.AddWhereClause(objectCondition, "AND");
    query.AddWhereString("objecttype", objectType, "=", "AND", true);
    return SelectRows(db, query);
}

CDataTable ObjectGrants(CDBThread& db, const std::string& objectType, int64_t objectId)
{
    return Grants(db, objectType, "[objectid] = " + std::to_string(objectId));
}

bool HasAccessGroup(const CDataTable& grants, int64_t accessGroup)
{
    return grants.FindRowInt64("accessgroup", accessGroup) >= 0;
}

// Empties the list and returns false, so that no refusal can leave earlier ids behind.
bool Refuse(CInt64Array& visible)
{
    visible.RemoveAll();
    return false;
}

}  // namespace

// True means that the terminal admits the user, even when no group turns out to be visible. In
// that case permitted groups are added to what `visible` already holds.
bool CStoredProcedures::GetPermittedGroups(CDBThread& db, int64_t terminalId, int64_t userId,
                                           const CInt64Array& groupIds, CInt64Array& visible)
{
    const CDataTable terminalGrants = ObjectGrants(db, "terminal", terminalId);
    CDataTable userGrants;
    // A negative id stands for no user: there are no user grants to compare, so the terminal
    // itself must be Unrestricted.
    if (userId < 0)
    {
        bool unrestricted = false;
        for (int64_t row = 0; row < terminalGrants.GetRowCount() && !unrestricted; ++row)
            unrestricted = EqualNoCase(terminalGrants.GetString(row, "name"), "Unrestricted");
        if (!unrestricted) return Refuse(visible);
    }
    else
    {
        userGrants = ObjectGrants(db, "user", userId);
        bool passes = false;
        for (int64_t row = 0; row < terminalGrants.GetRowCount() && !passes; ++row)
        {
            const std::string name = terminalGrants.GetString(row, "name");
            passes = name == "Unrestricted" || name == "All Users" ||
                     HasAccessGroup(userGrants, terminalGrants.GetInt64(row, "accessgroup"));
        }
        if (!passes) return Refuse(visible);
    }
    if (groupIds.IsEmpty()) return Refuse(visible);

    const CDataTable groupGrants = Grants(db, "terminalservergroup", SqlIdListCondition("objectid", groupIds));
    for (int64_t row = 0; row < groupGrants.GetRowCount(); ++row)
    {
        const std::string name = groupGrants.GetString(row, "name");
        // Without a user, userGrants is empty and only Unrestricted groups pass.
        const bool permitted = name == "Unrestricted" || (name == "All Users" && userId > 0) ||
                               HasAccessGroup(userGrants, groupGrants.GetInt64(row, "accessgroup"));
        const int64_t groupId = groupGrants.GetInt64(row, "objectid");
        // A group has one row per grant. If group 7 passes through two access groups, it is still
        // added once.
        if (permitted && visible.Find(groupId) < 0) visible.Add(groupId);
    }
    return true;
}
