/*
 * Shows one user or user group on four tabs: two-column lists for the configuration and the
 * schedule, an event log helper and a hosted report. EnterTab records the node's id in m_objectId,
 * which the log, the report and the schedule check then use, and RefreshTab compares against it to
 * notice a changed node. m_currentTab decides where a fill, click, resize or print goes. LeaveTab
 * undoes what EnterTab opened, so the two have to come in pairs.
 */
#include "UserViewPage.h"

#include "ConsoleDocument.h"
#include "PageHost.h"
#include "EventLogListCtrlEx.h"
#include "EventScheduleConfiguration.h"
#include "ListCtrlEx.h"
#include "ReportContainer.h"
#include "ScheduleRows.h"
#include "Server.h"
#include "SqlVariableArray.h"
#include "TreeIds.h"
#include "TreeItemData.h"

#include <QSignalBlocker>
#include <QTabBar>

namespace {

// The order must match the Tab enum, because a tab's index is used as its enum value: index 2 is
// both "Event Log" and kEventLog.
const char* const kTabCaptions[] = {"Configuration", "Schedule", "Event Log", "Report"};

}  // namespace

UserViewPage::UserViewPage(CPageHost* view)
    : m_view(view), m_eventLog(*this, "user", kEventLog), m_report(std::make_unique<CReportContainer>())
{
    // The column layouts are added in the order of the Tab enum, one for each tab.
    AddTabColumns({250, 250}, {nullptr, nullptr});
    AddTabColumns({250, 250}, {nullptr, nullptr});
    m_eventLog.AddColumnLayout();
    // The Report tab shows no list.
    AddTabColumns({}, {});
}

// Defined here, where CReportContainer is a complete type, as the unique_ptr member needs to
// delete it.
UserViewPage::~UserViewPage() = default;

int UserViewPage::SetupTabs(QTabBar& tabs, const TREEITEMDATA* item)
{
    const int hadTabs = RightViewPage::SetupTabs(tabs, item);
    // Adding the first tab and restoring the index would otherwise emit currentChanged and start a
    // tab switch in the middle of the setup.
    const QSignalBlocker quiet(tabs);
    for (const char* caption : kTabCaptions) tabs.addTab(caption);
    tabs.setCurrentIndex(m_currentTab);
    return hadTabs == 0 ? 1 : 0;
}

int UserViewPage::SetupColumns(int tab, CServer* server, const TREEITEMDATA* item)
{
    RightViewPage::SetupColumns(tab, server, item);
    if (tab == kEventLog) {
        m_eventLog.SetupColumns();
        return 0;
    }
    if (tab == kReport || !m_mainList) return 0;
    const bool schedule = tab == kSchedule;
    m_mainList->InsertColumn(0, schedule ? "Type" : "Attribute", LVCFMT_LEFT, 250);
    m_mainList->InsertColumn(1, schedule ? "Time" : "Value", LVCFMT_LEFT, 250);
    // Comes after the inserts, since a width can only be applied to a column that exists.
    RestoreColumnWidths();
    return 0;
}

QRect UserViewPage::PageRect() const { return m_mainList ? m_mainList->geometry() : QRect(); }

void UserViewPage::EnterTab(int tab, CServer* server, const TREEITEMDATA* item)
{
    // -1 stands for no node, here and in RefreshTab.
    m_objectId = item ? item->Id : -1;
    // A null server leaves the last known one in place.
    if (server) m_server = server;
    if (tab == kEventLog) {
        // The log takes a tree node, so a temporary one is passed with just the id set.
        TREEITEMDATA shown;
        shown.Id = m_objectId;
        m_eventLog.Enter(server, &shown);
        SetReloadFlag(true);
    } else if (tab == kReport && m_view && server) {
        CSqlVariableArray variables;
        variables.AddNameValue("UserId", std::to_string(m_objectId));
        ShowList(nullptr);
        m_report->RunReport(server, m_view->GetDocument().GetUserReport(), PageRect(), m_view, &variables);
    }
    RightViewPage::EnterTab(tab, server, item);
}

void UserViewPage::LeaveTab(int tab, CServer* server, const TREEITEMDATA* item)
{
    // The base runs first here and last in EnterTab, so the leaving order mirrors the entering
    // order.
    RightViewPage::LeaveTab(tab, server, item);
    if (tab == kEventLog) m_eventLog.Leave(server);
    if (tab == kReport) {
        m_report->CloseReport();
        ShowList(m_mainList);
    }
}

void UserViewPage::RefreshTab(int tab, CServer* server, const TREEITEMDATA* item)
{
    RightViewPage::RefreshTab(tab, server, item);
    const int64_t id = item ? item->Id : -1;
    // An unchanged id ends the refresh here, so the log is not read again for the same node.
    if (id == m_objectId) return;
    m_objectId = id;
    SetReloadFlag(true);
    if (tab == kEventLog) {
        TREEITEMDATA shown;
        shown.Id = id;
        m_eventLog.Refresh(server, &shown);
    }
}

void UserViewPage::FillTab(CServer* server, const TREEITEMDATA* item)
{
    // Stands before the null check, so the list is told of a null server too.
    if (m_eventLogList) m_eventLogList->SetServer(server);
    if (!server || !item) return;
    switch (m_currentTab) {
    case kConfiguration: FillConfiguration(*server, item->Kind == KIND_USER_GROUP); return;
    case kSchedule:
        FillSchedule(*server, *item);
        ShowItems();
        return;
    case kEventLog: {
        TREEITEMDATA shown;
        shown.Id = m_objectId;
        m_eventLog.Fill(server, &shown);
        return;
    }
    default: return;
    }
}

void UserViewPage::FillSchedule(CServer& server, const TREEITEMDATA& item)
{
    m_rows->clear();
    CDataTable input;
    input.AddColumn("Id", 3);
    input.AddColumn("Property", 1);
    input.AddRows(1);
    input.SetInt64(0, "Id", m_objectId);
    input.SetString(0, "Property", "Schedule");
    CDataTable resolved;
    server.Execute("UserProps", &input, &resolved);
    // Only the exact text "YES" counts. No row, or another value, gives the single message row.
    // The check uses m_objectId while the load below uses item.Id, so EnterTab or RefreshTab must
    // have run for this node first.
    if (resolved.GetRowCount() == 0 || resolved.GetString(0, "GroupValue") != "YES") {
        AddRow("User does not have a schedule", "", 0);
        return;
    }
    CEventScheduleUserConfiguration schedule;
    schedule.SetServer(&server);
    schedule.SetObjectId(item.Id, int(item.Kind));
    schedule.LoadForObject();
    AddScheduleRows(*this, schedule);
}

void UserViewPage::OnDoubleClick(CServer* server, int item, QWidget*)
{
    if (m_currentTab == kEventLog && item != -1) m_eventLog.ShowEventDetails(server, item);
}

void UserViewPage::OnColumnClick(int column)
{
    if (m_currentTab == kEventLog)
        m_eventLog.OnColumnClick(column);
    else
        RightViewPage::OnColumnClick(column);
}

void UserViewPage::OnSize(int, int, int)
{
    // The report does not follow the page by itself; it is moved only once its window exists and
    // is visible.
    if (m_currentTab == kReport && m_report->IsCreated() && m_report->IsVisible()) m_report->setGeometry(PageRect());
}

int UserViewPage::PrintSelf()
{
    if (m_currentTab != kReport) return -1;
    m_report->Print();
    return 0;
}
