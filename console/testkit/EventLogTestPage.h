/*
 * Joins a CEventLogTab to a RightViewPage so that tests can drive the log through the page's own
 * virtual calls. Each override compares the tab with eventLog.GetTab() where the two kinds of tab
 * differ, and hands the work to the log or to a plain Property/Value list. Entering, leaving and
 * refreshing a tab also run the base class, in an order that matters to the log.
 */
#pragma once
// A page as the real pages hold the event log: the terminal page's tabs up to "Event Log", the
// event log at the tab index given, for the object type word given; the other tabs show one row.
#include "EventLogTab.h"
#include "RightViewPage.h"

#include "ListCtrlEx.h"
#include "TreeItemData.h"

#include <QSignalBlocker>
#include <QTabBar>

#include <array>

class CEventLogTestPage : public RightViewPage
{
public:
    CEventLogTestPage(std::string objectType, int eventTab) : eventLog(*this, objectType, eventTab)
    {
        // One layout is added per tab, in tab order, so the log's own layout must come last to
        // land at index eventTab. The widths 120 and 200 are those SetupColumns inserts.
        for (int tab = 0; tab < eventTab; ++tab) AddTabColumns({120, 200}, {CompareText, CompareNumber});
        eventLog.AddColumnLayout();
    }

    int SetupTabs(QTabBar& tabs, const TREEITEMDATA* item) override
    {
        const int rows = RightViewPage::SetupTabs(tabs, item);
        // QTabBar emits currentChanged when the first tab is added and when the index is set;
        // blocked, the rebuilding does not look like a user's switch.
        const QSignalBlocker quiet(tabs);
        const std::array<const char*, 4> captions{"Configuration", "Modules", "Schedule", "Properties"};
        // With eventTab 2 the tabs are Configuration, Modules, Event Log. There are four captions,
        // so at() throws for an eventTab above 4.
        for (int tab = 0; tab < eventLog.GetTab(); ++tab) tabs.addTab(captions.at(size_t(tab)));
        tabs.addTab("Event Log");
        tabs.setCurrentIndex(m_currentTab);
        return rows == 0 ? 1 : 0;
    }
    int SetupColumns(int tab, CServer* server, const TREEITEMDATA* item) override
    {
        RightViewPage::SetupColumns(tab, server, item);
        if (tab == eventLog.GetTab()) {
            eventLog.SetupColumns();
            return 0;
        }
        m_mainList->InsertColumn(0, "Property", LVCFMT_LEFT, 120);
        m_mainList->InsertColumn(1, "Value", LVCFMT_LEFT, 200);
        RestoreColumnWidths();
        return 0;
    }
    void EnterTab(int tab, CServer* server, const TREEITEMDATA* item) override
    {
        // The log is entered before the base class and, in LeaveTab, left after it, so it is
        // active throughout the base class's part of both.
        if (tab == eventLog.GetTab()) eventLog.Enter(server, item);
        RightViewPage::EnterTab(tab, server, item);
    }
    void LeaveTab(int tab, CServer* server, const TREEITEMDATA* item) override
    {
        RightViewPage::LeaveTab(tab, server, item);
        if (tab == eventLog.GetTab()) eventLog.Leave(server);
    }
    void RefreshTab(int tab, CServer* server, const TREEITEMDATA* item) override
    {
        RightViewPage::RefreshTab(tab, server, item);
        if (tab == eventLog.GetTab()) eventLog.Refresh(server, item);
    }
    void FillTab(CServer* server, const TREEITEMDATA* item) override
    {
        // Counts fills of either kind of tab, so a test can tell whether a refresh filled the page
        // again.
        ++fills;
        if (m_currentTab == eventLog.GetTab()) {
            eventLog.Fill(server, item);
            return;
        }
        AddRow("Name", item ? item->Name : "", 0);
        ShowItems();
    }
    void OnColumnClick(int column) override
    {
        if (m_currentTab == eventLog.GetTab())
            eventLog.OnColumnClick(column);
        else
            RightViewPage::OnColumnClick(column);
    }
    void OnDoubleClick(CServer* server, int item, QWidget*) override { eventLog.ShowEventDetails(server, item); }

    CEventLogTab eventLog;
    int fills = 0;
};
