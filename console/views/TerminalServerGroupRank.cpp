// The "Server Rank" tab of the display-client page: the client's terminal servers by present
// load, and a live graph of each server's load whose line colours the console keeps.
#include "TerminalServerGroupView.h"

#include "ComSqlQuery.h"
#include "ConsoleSettings.h"
#include "DlgTemplateBuilder.h"
#include "PageHost.h"
#include "HistogramCtrl.h"
#include "HistogramDataSeries.h"
#include "ListCtrlEx.h"
#include "ChartTypes.h"
#include "ListDrawing.h"
#include "LoadGraph.h"
#include "Server.h"
#include "TimeAxis.h"
#include "TreeItemData.h"

#include <cmath>
#include <cstdlib>
#include <numeric>

namespace {

// Caps the first history load of each server when the graph is built; later loads of older data
// work out their own limit.
constexpr int kRankHistoryRows = 1000;
constexpr int kRankGraphId = 1;

// CreateRankGraph reads a colour under this key and DestroyRankGraph writes it back, so both must
// build the key here or saved colours are lost.
std::string ColourSetting(const std::string& server) { return "TerminalServerLineColor_" + server; }

// A load that is no finite number ranks as unknown.
double LoadOf(const std::string& text)
{
    // strtod leaves end at the start of the text when it finds no number, so an empty string gives
    // -1, while "12 %" gives 12.
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return end != text.c_str() && std::isfinite(value) ? value : -1;
}

} // namespace

// Sorts known loads upwards and puts negative ones, which count as unknown, after them. Loads -2,
// 20, -1 and 5 end up as 5, 20, -1, -2.
int CompareLoadValues(double a, double b)
{
    if (a >= 0 && b >= 0) return a < b ? -1 : a > b ? 1 : 0;
    if (a < 0 && b >= 0) return 1;
    if (a >= 0 && b < 0) return -1;
    return a > b ? -1 : a < b ? 1 : 0;
}

// Picks the top of the load axis and a step near a tenth of it, rounded to tens if that moves it
// by at most 10%, else to a whole number. Weights of 1, 1 and 1 give 301 and step 30; weights
// adding up to 1.5 give 151, where 20 is too far from 15.1, so the step is 15.
RankScale RankGraphScale(double cpuWeight, double memoryWeight, double sessionWeight)
{
    double maximum = (cpuWeight + memoryWeight + sessionWeight) * 100 + 1;
    // CreateRankGraph passes NAN when it has no weights, which lands here and gives a maximum of
    // 300 with step 30.
    if (!std::isfinite(maximum) || maximum <= 0) maximum = 300;
    const double t = maximum / 10;
    const double s = std::trunc(t / 10 + 0.5) * 10;
    // The test for s > 0 keeps a small axis from getting a zero step. With all weights 0 the
    // maximum is 1, both roundings give 0, and the exact 0.1 is returned.
    if (s > 0 && std::fabs(s - t) / t <= 0.1) return {maximum, s};
    const double r = std::trunc(t + 0.5);
    if (r > 0 && std::fabs(r - t) / t < 0.1) return {maximum, r};
    return {maximum, t};
}

CDataTable TerminalServerGroupView::QueryServerLoads(CServer& server, int64_t clientId, bool ordered)
{
    CComSqlQuery query;
    query.SetSql("SELECT EvenloadLoad.ServerId AS ServerId, EvenloadLoad.Load AS Load, TerminalServers.Name AS Server, "
                 "EvenloadLoad.TimeStamp AS TimeStamp FROM EvenloadLoad JOIN TerminalServers ON EvenloadLoad.ServerId = "
                 "TerminalServers.Id WHERE EvenloadLoad.GroupId = " +
                 std::to_string(clientId) + (ordered ? " ORDER BY Load ASC" : ""));
    CDataTable rows;
    server.Query(query, rows);
    // Adds columns that a failed or empty query left out, so callers can look them up by name
    // without a check of their own.
    for (const char* column : {"ServerId", "Load", "Server", "TimeStamp"})
        if (!rows.FindColumn(column)) rows.AddColumn(column, CDataColumn::TypeString);
    return rows;
}

// Reads one page of a server's load history, newest row first. True means there is at least one
// row and all three columns, so callers may read the first and last row directly.
bool TerminalServerGroupView::QueryHistory(CServer& server, const std::string& machine, int64_t clientId, int limit,
                                           int64_t belowRowId, CDataTable& rows)
{
    CComSqlHistoryQuery query;
    query.SetTable("HistoricalData", CConstructSql::StatementSelect);
    for (const char* column : {"rowid", "Value", "TimeStamp"}) query.AddColumn(column);
    query.AddWhereString("Parameter", "EvenloadLoad", "=", "AND", true);
    query.AddWhereString("Machine", machine, "=", "AND", true);
    query.AddWhereInt64("GroupId", clientId, "=", "AND");
    // Row ids mark the page: passing the lowest id already loaded fetches only older rows, and -1
    // sets no bound and starts from the newest.
    if (belowRowId >= 0) query.AddWhereInt64("rowid", belowRowId, "<", "AND");
    query.AddOrderBy("rowid", "desc");
    query.SetLimit(limit);
    return server.Query(query, rows) && rows.GetRowCount() > 0 && rows.FindColumn("rowid") && rows.FindColumn("Value") &&
           rows.FindColumn("TimeStamp");
}

// Lists the servers from least to most loaded and adds each new load to its line in the graph. The
// graph is built on the first fill and kept, so later fills only extend it.
void TerminalServerGroupView::FillRank(CServer& server, const TREEITEMDATA& item)
{
    CComSqlQuery balanced;
    balanced.SetSql("SELECT LoadBalanced FROM TerminalServerGroups WHERE Id = " + std::to_string(item.Id));
    CDataTable flag;
    server.Query(balanced, flag);
    if (!m_mainList) return;
    if (flag.GetRowCount() == 0 || flag.GetColumnCount() == 0 || std::atoi(flag.GetStringAt(0, 0).c_str()) != 1) {
        SetRowCount(1);
        m_mainList->SetItem(0, 0, LVIF_TEXT, "This client is not a Evenload client. There is no data to display.", 0);
        ReSort();
        return;
    }
    // Must come before the rows are filled, since the colour column is read from the graph's
    // series. If the connection drops there, m_graph stays null and the next fill tries again.
    if (!m_graph) CreateRankGraph(&server, item.Id);
    CDataTable loads = QueryServerLoads(server, item.Id, true);
    // Leaves before the row count is changed, so a lost connection does not empty the list.
    if (!server.IsConnected()) return;
    std::vector<int64_t> order(static_cast<size_t>(loads.GetRowCount()));
    std::iota(order.begin(), order.end(), 0);
    // Sorts row numbers by numeric load, not the table itself. Being stable, it keeps servers with
    // equal loads in the order the query gave.
    std::stable_sort(order.begin(), order.end(), [&](int64_t a, int64_t b) {
        return CompareLoadValues(LoadOf(loads.GetString(a, "Load")), LoadOf(loads.GetString(b, "Load"))) < 0;
    });
    SetListBackground(RGB(192, 192, 192));
    SetRowCount(int(order.size()));
    for (size_t item = 0; item < order.size(); ++item) {
        const int64_t row = order[item];
        const std::string name = loads.GetString(row, "Server");
        const std::string load = loads.GetString(row, "Load");
        const int line = int(item);
        m_mainList->SetItem(line, 0, LVIF_TEXT, name, 0);
        m_mainList->SetItem(line, 1, LVIF_TEXT, load == "-1" ? "Unknown" : load, 0);
        // A server that joined after the graph was built has no series; its row shows name and
        // load but no colour.
        CDataSeries* series = m_graph ? m_graph->FindSeries(name) : nullptr;
        if (!series) continue;
        m_mainList->SetItem(line, 2, LVIF_TEXT, kLineColourSample, 0);
        m_mainList->SetCellColors(line, 2, CLR_WINDOWTEXT, series->GetColor());
        const double time = OleTime(loads.GetInt64(row, "TimeStamp"));
        const double value = std::atof(load.c_str());
        // A stamp of no finite date adds no point.
        if (time == 0 || !std::isfinite(time) || !std::isfinite(value)) continue;
        // A refresh that brings the same time stamp as the last point adds nothing, so repeated
        // fills do not pile up points.
        if (series->GetPoints().empty() || series->GetPoints().back().x() != time) {
            series->AddPoint(time, value);
            m_graph->update();
        }
    }
    ReSort();
}

void TerminalServerGroupView::CreateRankGraph(CServer* server, int64_t clientId)
{
    if (!server) return;
    CComSqlQuery weights;
    weights.SetSql("SELECT CPUWeight, MemoryWeight, SessionWeight FROM TerminalServerGroups WHERE Id = " +
                   std::to_string(clientId));
    CDataTable weightRows;
    server->Query(weights, weightRows);
    const RankScale scale = weightRows.GetRowCount() > 0 && weightRows.GetColumnCount() >= 3
                                ? RankGraphScale(weightRows.GetDoubleAt(0, 0), weightRows.GetDoubleAt(0, 1),
                                                 weightRows.GetDoubleAt(0, 2))
                                : RankGraphScale(NAN, 0, 0);
    // The connection is tested before m_graph is set, as FillRank takes a non-null graph to be
    // complete.
    const CDataTable servers = QueryServerLoads(*server, clientId, false);
    if (!server->IsConnected()) return;

    QRect rect = m_mainList ? m_mainList->geometry().adjusted(10, 0, -10, 0) : QRect(0, 0, 400, 300);
    if (m_mainList) {
        const int rowHeight = m_mainList->fontMetrics().height() + 4;
        // Starts the graph below the server rows plus one more. With 4 servers and a row height of
        // 20 it begins 100 pixels below the top of the list.
        rect.moveTop(m_mainList->geometry().top() + int(servers.GetRowCount() + 1) * rowHeight);
    }
    rect.setHeight(300);
    m_graph = std::make_unique<CHistogramCtrl>();
    m_graph->Create(WS_CHILD | WS_VISIBLE, rect, m_view, kRankGraphId);
    m_graph->raise();
    m_graph->SetAxisRange(0, scale.maximum, CHART_Y_AXIS);
    m_graph->SetAxisScale(300, scale.maximum, CHART_Y_AXIS);
    m_graph->SetStep(scale.step, CHART_Y_AXIS);
    m_graph->SetMaxPoints(-1);
    m_graph->SetLabelFormat("%.1f", CHART_X_AXIS | CHART_Y_AXIS);
    m_graph->SetBackground(0);
    // Direction 1 asks for older data. The callback holds this page and the server pointer, so the
    // graph must not outlive either.
    m_graph->SetMoreDataCallback(
        [this](CChartCtrl*, CServer* owner, void*, int, int direction) { return LoadOlderRankData(owner, direction == 1) != 0; },
        server, this);
    LayoutRankGraph();
    // The time axis must be installed before the cast below, which relies on its type without a
    // check.
    m_graph->SetAxis(std::make_unique<CTimeAxis>(), CHART_X_AXIS);
    auto& timeAxis = static_cast<CTimeAxis&>(*m_graph->GetAxis(CHART_X_AXIS));
    timeAxis.SetPixelsPerSecond(2);
    // Axis units are days, so 1/2880 is 30 seconds, or 60 pixels at 2 pixels per second, and the
    // label interval of 1/1440 is one minute.
    m_graph->SetStep(1.0 / 2880, CHART_X_AXIS);
    timeAxis.SetLabelInterval(1.0 / 1440);
    ColourGraphAxes(*m_graph);
    // The two vectors run in parallel: entry i of m_lowestRowIds belongs to series i. Add to and
    // clear them together.
    m_series.clear();
    m_lowestRowIds.clear();
    for (int64_t row = 0; row < servers.GetRowCount(); ++row) {
        const std::string name = servers.GetString(row, "Server");
        m_series.push_back(std::make_unique<CHistogramTimeDataSeries>(name, 100));
        m_series.back()->SetMaxPoints(1000);
        // The graph gets a plain pointer; m_series owns the series.
        m_graph->AddSeries(m_series.back().get());
        CDataTable history;
        int64_t lowest = -1;
        if (QueryHistory(*server, name, clientId, kRankHistoryRows, -1, history)) {
            m_series.back()->AddPoints(HistoryPoints(history), true);
            // Rows come newest first, so the last one holds the lowest row id, where the next
            // older page begins.
            lowest = history.GetInt64(history.GetRowCount() - 1, "rowid");
            const double newest = OleTime(history.GetInt64(0, "TimeStamp"));
            const double oldest = OleTime(history.GetInt64(history.GetRowCount() - 1, "TimeStamp"));
            // The whole part of an OLE time is the day, so 45000.99 and 45001.01 differ and the
            // axis shows dates too.
            if (std::isfinite(newest) && std::isfinite(oldest) && std::floor(newest) != std::floor(oldest))
                timeAxis.SetShowDate(true);
        }
        m_lowestRowIds.push_back(lowest);
    }
    // Default colours come first because they are the fallback for servers with no saved colour.
    m_graph->AssignDefaultColors();
    for (const auto& series : m_series)
        series->SetColor(COLORREF(GetProfileInt("GraphSettings", ColourSetting(series->GetName()), int(series->GetColor()))));
    m_graph->update();
}

void TerminalServerGroupView::LayoutRankGraph()
{
    if (!m_graph || !m_mainList) return;
    double xPixels = 0, xUnits = 0, yPixels = 0, yUnits = 0;
    m_graph->GetScales(xPixels, xUnits, yPixels, yUnits);
    FitGraphToList(*m_graph, m_mainList->geometry(), yUnits > 0 ? yUnits : 300);
}

// Saves the line colours, then detaches every series before the graph and the series are freed, so
// the graph never holds a pointer to a dead series.
void TerminalServerGroupView::DestroyRankGraph()
{
    for (const auto& series : m_series)
        WriteProfileInt("GraphSettings", ColourSetting(series->GetName()), int(series->GetColor()));
    if (m_graph)
        while (m_graph->GetSeriesCount() > 0) m_graph->RemoveSeries(0);
    m_graph.reset();
    m_series.clear();
    m_lowestRowIds.clear();
}

// Adds one older page to each server's line. The result is the row count of the last server that
// had any, and the graph's callback only tests it against 0.
int TerminalServerGroupView::LoadOlderRankData(CServer* server, bool older)
{
    if (!older || m_shownObjectId < 0 || !server || !m_graph) return 0;
    const CDataTable servers = QueryServerLoads(*server, m_shownObjectId, false);
    int fetched = 0;
    for (int64_t row = 0; row < servers.GetRowCount(); ++row) {
        const std::string name = servers.GetString(row, "Server");
        size_t index = 0;
        while (index < m_series.size() && m_series[index]->GetName() != name) ++index;
        if (index == m_series.size() || !m_graph->GetAxis(CHART_X_AXIS)) continue;
        CHistogramTimeDataSeries& series = *m_series[index];
        // Longer series ask for larger pages: a last index of 2499 gives 2500 rows, while short
        // ones get 1000 and none more than 10000.
        const int limit = std::clamp(series.GetLastIndex() + 1, 1000, 10000);
        CDataTable history;
        if (!QueryHistory(*server, name, m_shownObjectId, limit, m_lowestRowIds[index], history)) continue;
        series.AddPoints(HistoryPoints(history), false);
        const int64_t last = history.GetInt64(history.GetRowCount() - 1, "rowid");
        // The mark only moves down; -1 means no history was loaded yet, so any row id replaces it.
        if (m_lowestRowIds[index] == -1 || last < m_lowestRowIds[index]) m_lowestRowIds[index] = last;
        fetched = int(history.GetRowCount());
    }
    m_graph->AutoScaleX();
    m_graph->update();
    return fetched;
}
