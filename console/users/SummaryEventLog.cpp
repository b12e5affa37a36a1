/*
 * Fills event list cells from four fixed columns, and shows an event's details only on tab 1.
 */
#include "SummaryEventLog.h"

#include "EventLogTab.h"

int GetObjectEventLogItem(CVirtualListCtrlEx& list, LVITEM& item)
{
    return CEventLogTab::FillEventLogItem(list, item, {"ObjectName", "Description", "User", "TimeStamp"});
}

void ShowSummaryEventDetails(CEventLogTab& log, CServer* server, int item)
{
    if (log.GetTab() == 1) log.ShowEventDetails(server, item);
}
