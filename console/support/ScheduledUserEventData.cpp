/*
 * Offers disabling and enabling for a user or user group and writes the chosen action into the
 * event table.
 */
#include "ScheduledUserEventData.h"

#include "DataTable.h"

void CScheduledUserEventData::GetEventTypes(CScheduledEventDataArray& list, int64_t objectId, int nodeKind)
{
    AddTemplate<CScheduledUserEventData>(list, "Disable User", "DisableUser", "user", objectId, nodeKind);
    AddTemplate<CScheduledUserEventData>(list, "Enable User", "EnableUser", "user", objectId, nodeKind);
}

void CScheduledUserEventData::WriteRow(CDataTable& table, int64_t row) const
{
    CScheduledEventData::WriteRow(table, row);
    if (NodeKind != kEventNodeUser && NodeKind != kEventNodeUserGroup) return;
    const std::string type = table.GetString(row, "EventType");
    if (type != "DisableUser" && type != "EnableUser") return;
    // The group's procedure has the same name as the event type. A single user is switched through
    // its UserId, with YES for DisableUser and NO for EnableUser.
    if (NodeKind == kEventNodeUserGroup) WriteEventProcedure(table, row, type, {{"id", ObjectId}});
    else WriteEventDisable(table, row, "Users", "UserId", ObjectId, type == "DisableUser" ? "YES" : "NO");
}
