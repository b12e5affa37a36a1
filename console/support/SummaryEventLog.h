#pragma once
// The event logs of the summary pages: every object's events of one type, the object's name
// first.
class CServer;
class CVirtualListCtrlEx;
class RightViewPage;
struct LVITEM;

// Sub-items 0 `ObjectName`, 1 `Description`, 2 `User`, 3 `TimeStamp` as "%c".
int GetObjectEventLogItem(CVirtualListCtrlEx& list, LVITEM& item);
// The details of the event hit on a page whose "Event Log" is its second tab, while that tab is
// shown; item -1 hits nothing.
void ShowSummaryEventDetails(RightViewPage& page, CServer* server, int item);
