#pragma once
// The tab sets that several right-pane pages share. Each runs the base's set-up first, then adds
// its tabs and selects the page's current one; the result is 1 when the number of tab rows
// changed, else 0.
class QTabBar;
class RightViewPage;
struct TREEITEMDATA;

// "Summary".
int SetupSummaryTab(RightViewPage& page, QTabBar& tabs, const TREEITEMDATA* item);
// "Summary" and "Event Log".
int SetupSummaryEventLogTabs(RightViewPage& page, QTabBar& tabs, const TREEITEMDATA* item);
// "Config", "Connect" and "Event Log" of a camera.
int SetupCameraTabs(RightViewPage& page, QTabBar& tabs, const TREEITEMDATA* item);
