/*
 * Builds the summary of all terminals as rows of caption and value, and passes the event log tab
 * on to the log's own filler. A summary refill runs in a fixed sequence: one combined statement
 * for the totals, the server's firmware and the models, then the up-times, then the firmware
 * mismatches, which compare against the firmware value read by the first. Rows are added in screen
 * order to one shared list and shown once at the end. Names are looked up separately, since the
 * statistics are read by terminal id.
 */
#include "TerminalsViewPage.h"

#include "AttributeNumbers.h"
#include "Server.h"
#include "StringArrayEx.h"
#include "TerminalReadings.h"
#include "UpTime.h"

#include <climits>

namespace {

constexpr size_t kMaxNamesByList = 10;

// The stored value is a list of readings separated by semicolons, of which the summary needs just
// this one.
std::string UpTimeOf(const std::string& text) { return ParseReadings(text, ';').GetProperty("UPTIME"); }

}  // namespace

TerminalsViewPage::TerminalsViewPage() : SummaryViewPage("terminal", "Attribute") {}

void TerminalsViewPage::EnterTab(int tab, CServer* server, const TREEITEMDATA* item)
{
    // Milliseconds, set before the base class enters the tab so that the new pace is already in
    // place there. The summary is the slowest because each refill queries across all terminals.
    m_refreshInterval = tab == kSummary ? 15000 : tab == kEventLog ? 5000 : 1000;
    SummaryViewPage::EnterTab(tab, server, item);
}

void TerminalsViewPage::FillTab(CServer* server, const TREEITEMDATA* item)
{
    if (!server) return;
    if (m_currentTab == kEventLog)
        m_eventLog.Fill(server, item);
    else if (m_currentTab == kSummary)
        FillSummary(*server);
}

void TerminalsViewPage::FillSummary(CServer& server)
{
    CComSqlQuery terminals;
    terminals.SetTable("Terminals", CConstructSql::StatementSelect);
    terminals.AddColumnAs("count()", "terminalcount");
    terminals.AddWhereString("Attribute", "Type", "=", "AND", true);
    terminals.AddWhereString("Value", "Terminal", "=", "", true);
    CComSqlQuery on;
    on.SetTable("MonitorConnections", CConstructSql::StatementSelect);
    on.AddColumnAs("count()", "terminaloncount");
    CComSqlQuery firmwareQuery;
    firmwareQuery.SetTable("ServerProperties", CConstructSql::StatementSelect);
    firmwareQuery.AddColumnAs("Value", "Firmware");
    firmwareQuery.AddWhereString("Property", "FirmwareVersion", "=", "", true);
    CComSqlQuery models;
    models.SetTable("Terminals", CConstructSql::StatementSelect);
    models.AddColumnAs("Value", "Model");
    models.AddColumnAs("count()", "count");
    models.AddWhereString("Attribute", "Model", "=", "", true);
    models.AddGroupBy("Value");
    // Every count from one statement, so from one state of the database: read apart, another
    // console's save could land between them and the totals disagree with the models until the
    // next refresh. The counts repeat on each model's row; with no model there is one row.
    CComSqlQuery counters;
    // ON 1 matches every pair, so the LEFT JOINs keep the totals even when the firmware or the
    // models yield nothing. With one firmware row and models A (5) and B (2) the result is two
    // rows, both repeating the same totals and firmware.
    counters.SetSql("SELECT * FROM (" + terminals.GetSql() + ") JOIN (" + on.GetSql() + ") LEFT JOIN ("
                    + firmwareQuery.GetSql() + ") ON 1 LEFT JOIN (" + models.GetSql() + ") ON 1");
    CDataTable counts;
    server.Query(counters, counts);
    // Leaving before the list is cleared keeps the previous figures on screen when the connection
    // was lost during the query.
    if (!server.IsConnected()) return;
    const bool counted = counts.GetRowCount() > 0;
    // The totals repeat on each row, so row 0 is enough; without a row the values are shown blank
    // instead of reading past the table.
    const auto count = [&](const char* column) { return counted ? counts.GetString(0, column) : std::string(); };
    m_rows->clear();
    AddHeaderRow("Terminal Stats", " ", 0);
    AddRow("Total Terminals", count("terminalcount"), 0);
    AddRow("Terminals On", count("terminaloncount"), 0);
    AddUpTimes(server);
    AddRow(" ", " ", 0);

    AddHeaderRow("Terminal Models", " ", 0);
    bool anyModel = false;
    for (int64_t row = 0; row < counts.GetRowCount(); ++row) {
        const std::string model = counts.GetString(row, "Model");
        // An empty model is no terminal's model, and GROUP rows stand for groups; neither may
        // count towards anyModel, or the section would stay empty without its "None".
        if (model.empty() || model == "GROUP") continue;
        AddRow(model, counts.GetString(row, "count"), 0);
        anyModel = true;
    }
    // A heading with nothing below it reads as a fault: the empty section says so.
    if (!anyModel) AddRow("None", " ", 0);

    AddFirmwareMismatches(server, count("Firmware"));
    ShowItems();
}

// Finds both extremes in one pass over the statistics, then fetches the two names with a single
// query. Without statistics it adds no rows.
void TerminalsViewPage::AddUpTimes(CServer& server)
{
    CComSqlQuery query;
    query.SetTable("TerminalProperties", CConstructSql::StatementSelect);
    query.AddColumn("TerminalId");
    query.AddColumn("Value");
    query.AddWhereString("Property", "TERMSTATS", "=", "", true);
    CDataTable stats;
    server.Query(query, stats);
    if (stats.GetRowCount() == 0) return;
    int longest = 0;
    int shortest = INT_MAX;
    int64_t longestId = -1;
    int64_t shortestId = -1;
    for (int64_t row = 0; row < stats.GetRowCount(); ++row) {
        const int upTime = LeadingInt(UpTimeOf(stats.GetString(row, "Value")));
        // The strict comparison keeps the first of equal terminals: 50, 300, 300 gives the second
        // row as longest and the first as shortest. An up-time of 0 never becomes the longest, so
        // its id can stay -1 and that line is left out.
        if (upTime > longest) {
            longest = upTime;
            longestId = stats.GetInt64(row, "TerminalId");
        }
        if (upTime < shortest) {
            shortest = upTime;
            shortestId = stats.GetInt64(row, "TerminalId");
        }
    }
    query.Reset();
    query.SetTable("Terminals", CConstructSql::StatementSelect);
    query.AddColumn("TerminalId");
    query.AddColumnAs("Value", "Name");
    query.AddWhereString("Attribute", "Name", "=", "AND", true);
    // AND binds tighter than OR, so without the parentheses the second id would match on every
    // attribute, not just on its name.
    query.OpenParenthesis();
    query.AddWhereInt64("TerminalId", shortestId, "=", "OR");
    query.AddWhereInt64("TerminalId", longestId, "=", "");
    query.CloseParenthesis();
    CDataTable names;
    server.Query(query, names);
    const auto row = [&](const char* caption, int64_t id, int seconds) {
        // The name may be missing, for instance when the terminal was deleted but its statistics
        // remain; the up-time is still worth showing.
        std::string name = names.LookupStringByInt64("TerminalId", id, "Name");
        if (name.empty()) name = "Unknown Terminal";
        AddRow(caption, name + " for " + CUpTime(seconds).Format(false), 0);
    };
    if (longestId != -1) row("Longest Up-time", longestId, longest);
    if (shortestId != -1) row("Shortest Up-time", shortestId, shortest);
}

void TerminalsViewPage::AddFirmwareMismatches(CServer& server, const std::string& firmware)
{
    CComSqlQuery query;
    query.SetTable("TerminalStats", CConstructSql::StatementSelect);
    query.AddColumn("TerminalId");
    query.AddColumn("FirmwareVersion");
    // Terminals holds one row per attribute, so the join picks the MAC row whose value equals the
    // MAC of the statistics row.
    query.AddJoinOn("Terminals", "terminals.attribute = 'MAC' and terminals.value = terminalstats.mac", "", "join");
    query.AddWhereString("FirmwareVersion", firmware, "<>", "AND", true);
    query.AddWhereString("HardwareModel", "PersonalComputer", "<>", "", true);
    CDataTable mismatches;
    server.Query(query, mismatches);
    if (mismatches.GetRowCount() == 0) return;
    // The path shown for a terminal includes the groups above it, so their ids are gathered too.
    // The set removes duplicates, as terminals of one group share ancestors, and keeps the ids
    // sorted for the range query.
    std::set<int64_t> ids;
    for (int64_t row = 0; row < mismatches.GetRowCount(); ++row) {
        CInt64Array path;
        server.TerminalTree.GetAncestors(mismatches.GetInt64(row, "TerminalId"), path);
        ids.insert(path.begin(), path.end());
    }
    CDataTable names;
    QueryTerminalNames(server, ids, names);
    AddRow(" ", " ", 0);
    AddHeaderRow("Installed Firmware does not match", " ", 0);
    for (int64_t row = 0; row < mismatches.GetRowCount(); ++row)
        AddRow(server.TerminalTree.GetPathName(mismatches.GetInt64(row, "TerminalId"), names, "TerminalId", "Value", true),
               mismatches.GetString(row, "FirmwareVersion"), 0);
}

void TerminalsViewPage::QueryTerminalNames(CServer& server, const std::set<int64_t>& ids, CDataTable& result)
{
    // Returns without touching the result, since an empty pair of parentheses would not be valid
    // SQL.
    if (ids.empty()) return;
    CComSqlQuery query;
    query.SetTable("Terminals", CConstructSql::StatementSelect);
    query.AddColumn("TerminalId");
    query.AddColumn("Value");
    query.AddWhereString("Attribute", "Name", "=", "AND", true);
    query.OpenParenthesis();
    if (ids.size() <= kMaxNamesByList) {
        size_t left = ids.size();
        // The connector follows each condition, so the last one must have none: for three ids the
        // countdown gives 2, 1, 0 and thus OR, OR, nothing.
        for (const int64_t id : ids) query.AddWhereInt64("TerminalId", id, "=", --left > 0 ? "OR" : "");
    } else {
        // The set is ordered, so its first and last ids bound the range. Ids between them that
        // were not asked for come back as well, so callers must look names up by id and not rely
        // on the row count.
        query.AddWhereInt64("TerminalId", *ids.begin(), ">=", "AND");
        query.AddWhereInt64("TerminalId", *ids.rbegin(), "<=", "");
    }
    query.CloseParenthesis();
    server.Query(query, result);
}

void TerminalsViewPage::OnBeginPrinting(QPainter& painter, CPrintInfo& info)
{
    const std::string name = m_server ? m_server->GetName() : std::string();
    // The title has to be set before the base class starts the print job below; on a tab other
    // than these two it keeps its earlier value.
    if (m_currentTab == kSummary) m_title = "Terminal Summary for server '" + name + "'";
    if (m_currentTab == kEventLog) m_title = "Terminal Event Log of server " + name;
    RightViewPage::OnBeginPrinting(painter, info);
}
