/*
 * Counts a server's cameras and camera groups for the summary and passes the event log tab on to
 * m_eventLog. FillTab joins two count statements into one query and reads each result by its
 * column alias. EnterTab sets how often each tab is refreshed, and OnBeginPrinting picks the title
 * for the printout.
 */
#include "CamerasViewPage.h"

#include "ComSqlQuery.h"
#include "Server.h"

CamerasViewPage::CamerasViewPage() : SummaryViewPage("camera", "Attribute") {}

void CamerasViewPage::EnterTab(int tab, CServer* server, const TREEITEMDATA* item)
{
    SummaryViewPage::EnterTab(tab, server, item);
    // Set after the base class has entered the tab, so this page's choice stands. The summary's
    // interval is three times the event log's (15000 against 5000).
    m_refreshInterval = tab == kSummary ? 15000 : tab == kEventLog ? 5000 : 1000;
}

void CamerasViewPage::FillTab(CServer* server, const TREEITEMDATA* item)
{
    if (!server) return;
    if (m_currentTab == kEventLog) {
        m_eventLog.Fill(server, item);
        return;
    }
    m_rows->clear();
    if (m_currentTab != kSummary) {
        ShowItems();
        return;
    }
    // Builds only the SQL text. The attribute table has a Type row for a camera or group, so
    // counting those rows counts the objects.
    const auto count = [](const char* kind, const char* as) {
        CComSqlQuery query;
        query.SetTable("Cameras", CConstructSql::StatementSelect);
        query.AddColumnAs("count()", as);
        query.AddWhereString("Attribute", "Type", "=", "AND", true);
        query.AddWhereString("Value", kind, "=", "", true);
        return query.GetSql();
    };
    // Both counts side by side in one row.
    CComSqlQuery both;
    both.SetSql(count("Camera", "cameracount") + ";" + count("Group", "cameragroupcount"));
    CDataTable result;
    server->Query(both, result);
    if (!server->IsConnected()) return;
    const auto cell = [&](const char* column) {
        // A missing row or column gives an empty cell instead of a failed lookup.
        return result.GetRowCount() > 0 && result.FindColumn(column) ? result.GetString(0, column) : std::string();
    };
    AddHeaderRow("Camera Stats", " ", 0);
    AddRow("Total Cameras", cell("cameracount"), 0);
    AddRow("Total Camera Groups", cell("cameragroupcount"), 0);
    ShowItems();
}

void CamerasViewPage::OnBeginPrinting(QPainter& painter, CPrintInfo& info)
{
    const std::string name = m_server ? m_server->GetName() : std::string();
    if (m_currentTab == kSummary)
        m_title = "Camera Summary of Brevane '" + name + "'";
    else if (m_currentTab == kEventLog)
        m_title = "Camera Event Log of Brevane " + name;
    else
        m_title = name;
    RightViewPage::OnBeginPrinting(painter, info);
}
