/*
 * Shows one vCenter server on two tabs: a summary built from three queries, and a job table
 * pivoted from property rows. EnterTab and LeaveTab wrap the base's steps with Attach and Detach,
 * which keep the object id, the refresh interval and the `VMRecentJobs` registration in step with
 * the tab. RefreshTab repeats that pair when the selected node has changed. FillTab reads the
 * object id they share and fills whichever tab is current.
 */
#include "VMVCenterViewPage.h"

#include "ComSqlQuery.h"
#include "ListCtrlEx.h"
#include "Server.h"
#include "TreeItemData.h"
#include "VMObjectRows.h"

#include <QSignalBlocker>
#include <QTabBar>

#include <utility>

namespace {

// Heading and pivoted source column of each job column; a null source means the text comes from
// JobStatusText. The order has to match kJobWidths and the comparators given in the constructor,
// as all three are matched by position.
const std::pair<const char*, const char*> kJobColumns[] = {
    {"Description", "Description.Value"}, {"Target", "Target.Value"},          {"Status", nullptr},
    {"Initiated By", "InitiatedBy.Value"}, {"Requested Start Time", "QueueTime.Value"},
    {"Start Time", "StartTime.Value"},     {"Completed Time", "CompleteTime.Value"},
};
// Wide enough for a vCenter task text, an error message and ISO times.
const ColumnWidthList kJobWidths = {250, 120, 230, 100, 170, 170, 170};

// The pivot makes columns only from properties that occur: while no job has an "Error" row there
// is no "Error.Value" column, and the cell reads as empty.
std::string JobCell(const CDataTable& jobs, int64_t row, const char* column)
{
    return jobs.FindColumn(column) ? jobs.GetString(row, column) : std::string();
}

} // namespace

std::string JobStatusText(const CDataTable& jobs, int64_t row)
{
    const std::string state = JobCell(jobs, row, "State.Value");
    // The pivot gives every job the columns of all jobs: a job without the row has an empty cell.
    const std::string progress = JobCell(jobs, row, "Progress.Value");
    const std::string error = JobCell(jobs, row, "Error.Value");
    if (state == "queued") return "In Queue";
    // A running job with progress "40" reads "40% Complete". Progress is used in this state only,
    // so a value left on a finished job doesn't show.
    if (state == "running") return progress.empty() ? state : progress + "% Complete";
    if (state == "error") return error.empty() ? state : error;
    return state;
}

VMVCenterViewPage::VMVCenterViewPage()
{
    AddTabColumns({300, 300}, {nullptr, nullptr});
    AddTabColumns(kJobWidths, {CompareText, CompareText, CompareDate, nullptr, nullptr, nullptr, nullptr});
}

int VMVCenterViewPage::SetupTabs(QTabBar& tabs, const TREEITEMDATA* item)
{
    const int hadRows = RightViewPage::SetupTabs(tabs, item);
    // Adding the first tab and setting the current one would otherwise emit currentChanged while
    // the page is still being set up.
    const QSignalBlocker quiet(tabs);
    tabs.addTab("Summary");
    tabs.addTab("Recent Tasks");
    tabs.setCurrentIndex(m_currentTab);
    return hadRows == 1 ? 0 : 1;
}

int VMVCenterViewPage::SetupColumns(int tab, CServer* server, const TREEITEMDATA* item)
{
    RightViewPage::SetupColumns(tab, server, item);
    if (!m_mainList) return 0;
    if (tab == kRecentTasks) {
        int column = 0;
        for (const auto& [heading, source] : kJobColumns) {
            m_mainList->InsertColumn(column, heading, LVCFMT_LEFT, int(kJobWidths[size_t(column)]));
            ++column;
        }
    } else {
        m_mainList->InsertColumn(0, "Attribute", LVCFMT_LEFT, 300);
        m_mainList->InsertColumn(1, "Value", LVCFMT_LEFT, 300);
    }
    RestoreColumnWidths();
    return 0;
}

// For "Recent Tasks" the server must not be null; both callers check it first.
void VMVCenterViewPage::Attach(int tab, CServer* server, const TREEITEMDATA* item)
{
    m_objectId = item ? item->Id : -1;
    if (tab == kRecentTasks) server->RegisterForCallbacks("VMRecentJobs");
    m_refreshInterval = tab == kSummary ? 10000 : 1000;
}

// Must get the same tab as the matching Attach, or the registration is left behind or removed
// without having been made. A null server skips only the unregistering; the id is reset either
// way.
void VMVCenterViewPage::Detach(int tab, CServer* server)
{
    if (tab == kRecentTasks && server) server->UnregisterForCallbacks("VMRecentJobs");
    m_objectId = -1;
}

void VMVCenterViewPage::EnterTab(int tab, CServer* server, const TREEITEMDATA* item)
{
    if (!server) return;
    // The id and interval are in place before the base enters the tab; LeaveTab undoes them in
    // reverse order, after the base.
    Attach(tab, server, item);
    RightViewPage::EnterTab(tab, server, item);
}

void VMVCenterViewPage::LeaveTab(int tab, CServer* server, const TREEITEMDATA* item)
{
    RightViewPage::LeaveTab(tab, server, item);
    Detach(tab, server);
}

void VMVCenterViewPage::RefreshTab(int tab, CServer* server, const TREEITEMDATA* item)
{
    RightViewPage::RefreshTab(tab, server, item);
    const int64_t id = item ? item->Id : -1;
    // The same node keeps its registration. For another node, say id 8 after 5, the page detaches
    // and attaches again, which also stores the new id.
    if (id == m_objectId || !server) return;
    Detach(tab, server);
    Attach(tab, server, item);
}

void VMVCenterViewPage::FillTab(CServer* server, const TREEITEMDATA* item)
{
    if (!server) return;
    // Without an item the id stored by Attach stays in use.
    if (item) m_objectId = item->Id;
    if (m_currentTab == kRecentTasks)
        FillRecentTasks(*server);
    else
        FillSummary(*server);
}

void VMVCenterViewPage::FillSummary(CServer& server)
{
    CComSqlQuery query;
    query.SetTable("VMServer", CConstructSql::StatementSelect);
    query.AddWhereInt64("ServerId", m_objectId, "=", "");
    CDataTable record;
    server.Query(query, record);
    // Each of the three queries is checked before any row is touched, so a connection lost midway
    // leaves the previous summary whole.
    if (!server.IsConnected()) return;

    query.Reset();
    query.SetTable("VMObject", CConstructSql::StatementSelect);
    query.AddColumn("Value");
    query.AddColumnAs("count()", "count");
    // The join supplies the ServerId to filter by. Grouping the "Type" properties by value then
    // gives one row per object type, such as "VirtualMachine" with 12.
    query.AddJoinOn("VMObjectIdMap", "VMObjectIdMap.id = VMObject.ObjectId", "", "join");
    query.AddWhereString("Property", "Type", "=", "AND", true);
    query.AddWhereInt64("ServerId", m_objectId, "=", "");
    query.AddGroupBy("Value");
    CDataTable counts;
    server.Query(query, counts);
    if (!server.IsConnected()) return;

    query.Reset();
    query.SetTable("VMServerStatus", CConstructSql::StatementSelect);
    query.AddColumn("VMServerId");
    query.AddColumn("Property");
    query.AddColumn("Value");
    query.AddWhereInt64("VMServerId", m_objectId, "=", "");
    CDataTable status;
    server.Query(query, status);
    if (!server.IsConnected()) return;

    m_rows->clear();
    AddHeaderRow("VCenter Server Summary", " ", 0);
    // `VMServer` keeps its property names in the column "Attribute", hence the third argument; the
    // status rows below use "Property".
    AddRow("Name", VMPropertyValue(record, "Name", "Attribute"), 0);
    AddRow("IP Address", VMPropertyValue(record, "IPAddress", "Attribute"), 0);
    const std::string port = VMPropertyValue(record, "Port", "Attribute");
    // A stored port of "0" is shown as "Default"; a port such as "443" appears as it is.
    AddRow("Port", port == "0" ? "Default" : port, 0);
    AddRow(" ", " ", 0);
    const auto count = [&](const char* type) {
        // A result without these columns gives blank counts.
        return counts.FindColumn("Value") && counts.FindColumn("count") ? counts.LookupStringByString("Value", type, "count")
                                                                         : std::string();
    };
    AddRow("Datacenters", count("Datacenter"), 0);
    AddRow("Folders", count("Folder"), 0);
    AddRow("Virtual Machines", count("VirtualMachine"), 0);
    AddRow(" ", " ", 0);
    AddHeaderRow("VCenter Server Connection Status", " ", 0);
    AddRow("Connection Status", VMPropertyValue(status, "StateMsg"), 0);
    ShowItems();
}

void VMVCenterViewPage::FillRecentTasks(CServer& server)
{
    CComSqlQuery query;
    query.SetTable("VMRecentJobs", CConstructSql::StatementSelect);
    query.AddColumn("ServerId");
    query.AddColumn("JobId");
    query.AddColumn("Property");
    query.AddColumn("Value");
    query.AddWhereInt64("ServerId", m_objectId, "=", "");
    CDataTable rows;
    server.Query(query, rows);
    if (!server.IsConnected() || !m_mainList) return;
    CDataTable jobs;
    if (rows.FindColumn("JobId") && rows.FindColumn("Property")) {
        const std::vector<std::string> values{"Value"};
        // Turns property rows into one row per job: J1/State/running and J1/Progress/40 become a
        // row J1 with "State.Value" running and "Progress.Value" 40. If the columns are missing,
        // jobs stays empty and the list is emptied with it.
        rows.PivotQualified(jobs, "JobId", "Property", &values);
    }
    // The list is resized and then every cell overwritten in place, empty texts included, so
    // nothing of an earlier job remains in a reused row.
    SetRowCount(int(jobs.GetRowCount()));
    for (int64_t row = 0; row < jobs.GetRowCount(); ++row) {
        int column = 0;
        for (const auto& [heading, source] : kJobColumns) {
            const std::string text = source ? JobCell(jobs, row, source) : JobStatusText(jobs, row);
            m_mainList->SetItem(int(row), column++, LVIF_TEXT, text, 0);
        }
    }
    // The cells were written in pivot order, so the list's sorting has to be applied again.
    ReSort();
}

void VMVCenterViewPage::OnBeginPrinting(QPainter& painter, CPrintInfo& info)
{
    const std::string name = m_server ? m_server->GetName() : std::string();
    m_title = m_currentTab == kSummary ? "Summary of VCenter Server on Brevane '" + name + "'" : "VCenter Server Recent Tasks";
    RightViewPage::OnBeginPrinting(painter, info);
}
