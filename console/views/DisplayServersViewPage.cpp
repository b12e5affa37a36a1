/*
 * Counts terminal servers and IP cameras with one query each, or hands the event log tab to
 * m_eventLog. The summary is rebuilt from nothing on each fill and shows a single status row while
 * there is no connection.
 */
#include "DisplayServersViewPage.h"

#include "Server.h"

DisplayServersViewPage::DisplayServersViewPage() : SummaryViewPage("terminalserver", "Property") {}

void DisplayServersViewPage::FillTab(CServer* server, const TREEITEMDATA* item)
{
    if (m_currentTab == kEventLog) {
        if (server) m_eventLog.Fill(server, item);
        return;
    }
    if (m_currentTab != kSummary) return;
    m_rows->clear();
    if (!server || !server->IsConnected()) {
        AddRow("Status", "Not Connected", 0);
        ShowItems();
        return;
    }
    AddHeaderRow("Display Server Summary", "", 0);
    // TerminalServers is counted by its rows. Cameras holds attribute rows, several for one
    // camera, so the Type filter is needed to count each camera once and to leave groups out.
    const auto count = [server](const char* table, bool cameras) {
        CComSqlQuery query;
        query.SetTable(table, CConstructSql::StatementSelect);
        query.AddColumnAs("count()", "count");
        if (cameras) {
            query.AddWhereString("Attribute", "Type", "=", "AND", true);
            query.AddWhereString("Value", "Camera", "=", "", true);
        }
        CDataTable result;
        server->Query(query, result);
        // An empty result shows as an empty cell, not as 0.
        return result.GetRowCount() > 0 && result.GetColumnCount() > 0 ? result.GetStringAt(0, 0) : std::string();
    };
    AddRow("Terminal Servers", count("TerminalServers", false), 0);
    AddRow("IP Cameras", count("Cameras", true), 0);
    ShowItems();
}

void DisplayServersViewPage::OnBeginPrinting(QPainter& painter, CPrintInfo& info)
{
    if (m_currentTab == kSummary) m_title = "Display Servers Summary";
    if (m_currentTab == kEventLog) m_title = "Display Servers Event Log";
    // The title has to be set before the base class starts printing.
    RightViewPage::OnBeginPrinting(painter, info);
}
