/*
 * Shares one routine among the tab sets: it clears the bar, adds the captions and selects the
 * page's tab.
 */
#include "PageTabs.h"

#include "RightViewPage.h"

#include <QSignalBlocker>
#include <QTabBar>

#include <initializer_list>

namespace {

int SetupTabsOf(RightViewPage& page, QTabBar& tabs, const TREEITEMDATA* item, std::initializer_list<const char*> captions)
{
    // The qualified name runs the base version even when the page overrides SetupTabs.
    const int hadRows = page.RightViewPage::SetupTabs(tabs, item);
    // Adding the first tab or selecting one would otherwise signal a tab change during set-up.
    const QSignalBlocker quiet(tabs);
    for (const char* caption : captions) tabs.addTab(caption);
    tabs.setCurrentIndex(page.GetCurrentTab());
    // One row of tabs now.
    return hadRows == 1 ? 0 : 1;
}

} // namespace

int SetupSummaryTab(RightViewPage& page, QTabBar& tabs, const TREEITEMDATA* item)
{
    return SetupTabsOf(page, tabs, item, {"Summary"});
}

int SetupSummaryEventLogTabs(RightViewPage& page, QTabBar& tabs, const TREEITEMDATA* item)
{
    return SetupTabsOf(page, tabs, item, {"Summary", "Event Log"});
}

int SetupCameraTabs(RightViewPage& page, QTabBar& tabs, const TREEITEMDATA* item)
{
    return SetupTabsOf(page, tabs, item, {"Config", "Connect", "Event Log"});
}
