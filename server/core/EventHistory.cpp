/*
 * Tests whether an event option is on and builds the INSERT for one history row. The insert does
 * not look at the options, so that check is left to its caller.
 */
#include "EventHistory.h"

#include "BrevaneQuery.h"
#include "DataTable.h"

#include <strings.h>

bool IsSystemEventOption(const std::string& option) { return strcasecmp(option.c_str(), "system") == 0; }

bool IsEventOptionOn(const CDataTable& settings, const std::string& option)
{
    // Checked first, so that the read below asks only for a cell that exists.
    if (settings.GetRowCount() == 0 || !settings.FindColumn(option)) return false;
    return settings.GetInt64(0, option) != 0;
}

int InsertEventHistory(CDBThread& history, const EventHistoryRow& row, bool forward)
{
    CBrevaneQuery query;
    query.SetTable("EventHistory", CConstructSql::StatementInsert);
    query.AddValueString("Parameter", row.parameter, true);
    query.AddValueString("Value", row.value, true);
    query.AddValueString("ObjectType", row.objectType, true);
    query.AddValueInt64("ObjectId", row.objectId);
    query.AddValueString("ObjectName", row.objectName, true);
    query.AddValueString("Description", row.description, true);
    query.AddValueString("User", row.user, true);
    query.AddValueInt64("Timestamp", row.timestamp);
    // One flag sets both properties, so a local row is neither offered to the master nor marked
    // for replication.
    query.ForwardToMaster = forward;
    query.Replicate = forward;
    query.ForwardAlways = false;
    return query.ExecuteHistory(history);
}
