// The Graph tab of the terminal-server page: the present CPU, memory and session figures over a
// live graph of CPU and memory use, with the stored history of Evenload servers.
#include "TerminalServerViewPage.h"

#include "ConsoleSettings.h"
#include "DlgTemplateBuilder.h"
#include "PageHost.h"
#include "HistogramCtrl.h"
#include "HistogramDataSeries.h"
#include "ListCtrlEx.h"
#include "LoadGraph.h"
#include "SelectById.h"
#include "Server.h"
#include "TimeAxis.h"
#include "TreeItemData.h"

#include <QPainter>

#include <cmath>
#include <cstdio>

namespace {

// These names label the list rows and the series and also form the keys under which line colours
// are saved, as in "GraphLineColor_CPU Usage"; changing one loses the saved colour.
const char* const kCpuSeries = "CPU Usage";
const char* const kMemorySeries = "Memory Usage";
constexpr COLORREF kCpuColour = RGB(255, 255, 0);
constexpr COLORREF kMemoryColour = RGB(20, 125, 255);
constexpr int kHistoryRows = 2000;
constexpr int kLivePoints = 2000;
// Stands in for the total memory when the server has no statistics row, so usage can still be
// computed: 2 to the power of 32.
constexpr double kNoOsStatsTotal = 4294967296.0;

// Data1 and Data2 mean different things by type: process and user time, free and total memory,
// active and total sessions. The three placeholders all take the same server id.
const char* const kSampleQuery =
    "select 'Processor' as type, ProcessTime as Data1, UserTime as Data2, TimeStamp from TerminalServerProcessors "
    "where ServerId = %lld and DeviceId = 'CPU_Total' UNION ALL select 'Memory', FreePhysicalMemory, "
    "TotalPhysicalMemory, TimeStamp from TerminalServerOSStats where ServerId = %lld UNION ALL select "
    "'Sessions',ActiveSessions, TotalSessions, TimeStamp from TerminalServerSessionStats where ServerId = %lld";

std::string Percent(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f%%", value);
    return text;
}

// A point from outside values: only numbers are put on the chart.
bool IsPlaceable(double time, double value) { return std::isfinite(time) && std::isfinite(value); }

std::string SettingName(const std::string& series) { return "GraphLineColor_" + series; }

}  // namespace

// Converts free memory to percent used: 1024 free of 4096 gives 75. It returns false for a zero
// total or a result that is not finite, and the caller must then not use the value.
bool TerminalServerViewPage::MemoryUsage(double freeMemory, double total, double& usage)
{
    if (total == 0) return false;
    usage = 100 - freeMemory / total * 100;
    return std::isfinite(usage);
}

double TerminalServerViewPage::MemoryTotal(CServer& server)
{
    const CDataTable result = SelectById(server, "TerminalServerOSStats", "TotalPhysicalMemory", "ServerId", m_serverId);
    return result.GetRowCount() > 0 ? result.GetDouble(0, "TotalPhysicalMemory") : kNoOsStatsTotal;
}

// Reads a page of history, newest row first. A negative belowRowId sets no bound. True means at
// least one row came back, so callers may read the last row, the oldest, without a check.
bool TerminalServerViewPage::QueryHistory(CServer& server, const std::string& parameter, int limit, int64_t belowRowId,
                                          CDataTable& rows)
{
    CComSqlHistoryQuery query;
    query.SetTable("HistoricalData", CConstructSql::StatementSelect);
    for (const char* column : {"rowid", "Value", "TimeStamp"}) query.AddColumn(column);
    query.AddWhereString("Parameter", parameter, "=", "AND", true);
    query.AddWhereString("Machine", m_serverName, "=", "AND", true);
    // Strictly below, so the oldest row already loaded is not fetched again.
    if (belowRowId >= 0) query.AddWhereInt64("rowid", belowRowId, "<", "AND");
    query.AddOrderBy("rowid", "desc");
    query.SetLimit(limit);
    return server.Query(query, rows) && rows.GetRowCount() > 0;
}

// Fills the tab: builds the graph if there is none yet, then rewrites the list with the present
// figures and appends them to the live series.
void TerminalServerViewPage::FillGraph(CServer* server, const TREEITEMDATA* node)
{
    if (!m_graph && server->IsConnected()) CreateGraph(server, node ? node->Name : m_serverName, 6);
    const long long id = node ? node->Id : m_serverId;
    char sql[1024];
    std::snprintf(sql, sizeof sql, kSampleQuery, id, id, id);
    CComSqlQuery query;
    query.SetSql(sql);
    CDataTable samples;
    server->Query(query, samples);
    SetListBackground(RGB(192, 192, 192));
    if (samples.GetRowCount() == 0) {
        ShowNoData(server, node, "No data to show for the terminal server", !m_filledOnce);
        return;
    }
    SetRowCount(int(samples.GetRowCount()));
    for (int64_t row = 0; row < samples.GetRowCount(); ++row) {
        const int item = int(row);
        const std::string type = samples.GetString(row, "type");
        const double data1 = samples.GetDouble(row, "Data1");
        const double data2 = samples.GetDouble(row, "Data2");
        const double time = OleTime(samples.GetInt64(row, "TimeStamp"));
        // Sessions are listed as a number and have no series.
        if (type == "Sessions") {
            m_mainList->SetItem(item, 0, LVIF_TEXT, "Totals Sessions", 0);
            m_mainList->SetItem(item, 1, LVIF_TEXT, samples.GetString(row, "Data2"), 0);
            continue;
        }
        const bool cpu = type == "Processor";
        if (!cpu && type != "Memory") continue;
        double value = data1;
        const bool known = cpu ? std::isfinite(value) : MemoryUsage(data1, data2, value);
        // CreateGraph pushes CPU first and memory second, and this index relies on it; without a
        // graph there is no series, but the list is still filled.
        CHistogramTimeDataSeries* series = m_series.empty() ? nullptr : m_series[cpu ? 0 : 1].get();
        m_mainList->SetItem(item, 0, LVIF_TEXT, cpu ? kCpuSeries : kMemorySeries, 0);
        m_mainList->SetItem(item, 1, LVIF_TEXT, known ? Percent(value) : std::string(), 0);
        m_mainList->SetItem(item, 2, LVIF_TEXT, kLineColourSample, 0);
        m_mainList->SetCellColors(item, 2, CLR_WINDOWTEXT,
                                  series ? series->GetColor() : cpu ? kCpuColour : kMemoryColour);
        if (!series || !known || !IsPlaceable(time, value)) continue;
        // A refresh may find the same sample as before; a point with an unchanged time would be a
        // duplicate.
        if (series->GetPoints().empty() || series->GetPoints().back().x() != time) {
            series->AddPoint(time, value);
            m_graph->update();
        }
    }
}

// Sets up the control, axes and series, then, for a load-balanced server, fills them with stored
// history. m_serverName must be set before the history is read, because QueryHistory filters by
// it.
void TerminalServerViewPage::CreateGraph(CServer* server, const std::string& serverName, int listRow)
{
    const CDataTable balanced = SelectById(*server, "TerminalServers", "LoadBalanced", "Id", m_serverId);
    const bool loadBalanced = balanced.GetRowCount() > 0 && balanced.GetInt64(0, "LoadBalanced") != 0;
    m_serverName = serverName;

    QRect rect = m_mainList ? m_mainList->geometry().adjusted(10, 25, -10, -25) : QRect(0, 0, 400, 300);
    if (m_mainList) {
        // Rows above the graph: as many as the list row given.
        const int rowHeight = m_mainList->GetItemCount() > 0 ? m_mainList->visualRect(m_mainList->model()->index(0, 0)).height()
                                                            : m_mainList->fontMetrics().height() + 4;
        // Leaves listRow rows free above the graph: with rows 20 pixels high and listRow 6, it
        // starts 120 pixels below the top of the viewport.
        const QPoint top = m_mainList->viewport()->mapTo(m_mainList->parentWidget() ? m_mainList->parentWidget() : m_mainList,
                                                         QPoint(0, listRow * rowHeight));
        rect.setTop(top.y());
    }
    m_graph = std::make_unique<CHistogramCtrl>();
    m_graph->Create(WS_CHILD | WS_VISIBLE, rect, m_view, IDC_GRAPH);
    m_graph->raise();
    m_graph->SetAxisScale(rect.height(), 101, CHART_Y_AXIS);
    m_graph->SetAxisRange(0, 101, CHART_Y_AXIS);
    m_graph->SetStep(10, CHART_Y_AXIS);
    const int maxPoints = loadBalanced ? -1 : kLivePoints;
    m_graph->SetMaxPoints(maxPoints);
    m_graph->SetBackground(0);
    // Called by the chart when it wants more data; direction 1 stands for older data, the one kind
    // LoadOlderGraphData supplies.
    m_graph->SetMoreDataCallback(
        [this](CChartCtrl* graph, CServer* owner, void* page, int count, int direction) {
            return LoadOlderGraphData(graph, owner, page, count, direction == 1) != 0;
        },
        server, this);
    m_graph->SetLegendTextColor(kGraphTextColour);
    // The time axis has to be in place before the cast below, which relies on the X axis being a
    // CTimeAxis.
    m_graph->SetAxis(std::make_unique<CTimeAxis>(), CHART_X_AXIS);
    LayoutGraph();
    auto& timeAxis = static_cast<CTimeAxis&>(*m_graph->GetAxis(CHART_X_AXIS));
    timeAxis.SetPixelsPerSecond(2);
    // Axis values are days: 1/2880 is 30 seconds, or 60 pixels at 2 pixels per second, and 1/1440
    // is one minute.
    m_graph->SetStep(1.0 / 2880, CHART_X_AXIS);
    timeAxis.SetLabelInterval(1.0 / 1440);

    m_series.clear();
    for (const char* name : {kCpuSeries, kMemorySeries}) {
        m_series.push_back(std::make_unique<CHistogramTimeDataSeries>(name, 100));
        m_series.back()->SetMaxPoints(maxPoints);
    }
    m_lowestRowId = -1;
    if (loadBalanced) {
        double oldest = 0;
        double newest = 0;
        CDataTable rows;
        if (QueryHistory(*server, "ProcessorUsage", kHistoryRows, -1, rows)) {
            m_series[0]->AddPoints(HistoryPoints(rows), true);
            // Rows come newest first, so the last one has the lowest row id and the oldest time.
            m_lowestRowId = rows.GetInt64(rows.GetRowCount() - 1, "rowid");
            oldest = OleTime(rows.GetInt64(rows.GetRowCount() - 1, "TimeStamp"));
            newest = OleTime(rows.GetInt64(0, "TimeStamp"));
        }
        const double total = MemoryTotal(*server);
        CDataTable memory;
        const auto usage = [total](double freeMemory, double& value) { return MemoryUsage(freeMemory, total, value); };
        if (QueryHistory(*server, "FreePhysicalMemory", kHistoryRows, -1, memory)) {
            m_series[1]->AddPoints(HistoryPoints(memory, usage), true);
            const int64_t last = memory.GetInt64(memory.GetRowCount() - 1, "rowid");
            // Both series page back from one shared bound, the lower of the two: 5200 and 5150
            // give 5150.
            m_lowestRowId = m_lowestRowId == -1 ? last : std::min(m_lowestRowId, last);
            const double memoryOldest = OleTime(memory.GetInt64(memory.GetRowCount() - 1, "TimeStamp"));
            const double memoryNewest = OleTime(memory.GetInt64(0, "TimeStamp"));
            oldest = rows.GetRowCount() > 0 ? std::min(oldest, memoryOldest) : memoryOldest;
            newest = rows.GetRowCount() > 0 ? std::max(newest, memoryNewest) : memoryNewest;
        } else {
            oldest = newest = 0;
        }
        // The whole part of the time is the day, so 45000.9 and 45001.1 fall on different days and
        // the axis needs its date line.
        if (std::isfinite(oldest) && std::isfinite(newest) && std::floor(oldest) != std::floor(newest)) {
            timeAxis.SetShowDate(true);
            // The date line takes room from the plot: the value scale is fitted again.
            LayoutGraph();
        }
    }
    ColourGraphAxes(*m_graph);
    m_series[0]->SetColor(kCpuColour);
    m_series[1]->SetColor(kMemoryColour);
    for (const auto& series : m_series) m_graph->AddSeries(series.get());
    // Runs after the default colours are set, as the series' present colour is the fallback when
    // no saved one exists.
    for (const auto& series : m_series)
        series->SetColor(COLORREF(GetProfileInt("GraphSettings", SettingName(series->GetName()), int(series->GetColor()))));
    m_graph->update();
}

void TerminalServerViewPage::LayoutGraph()
{
    if (!m_graph || !m_mainList || !m_view) return;
    FitGraphToList(*m_graph, m_mainList->geometry(), 101);
}

int TerminalServerViewPage::LoadOlderGraphData(CChartCtrl*, CServer* server, void*, int count, bool older)
{
    if (!older || !m_graph || !server || m_series.size() < 2) return 0;
    // A count of -1 leaves the page size to this method: the points held so far, kept within 1000
    // and 10000, so 300 points ask for 1000 rows.
    if (count == -1) count = std::clamp(m_series[0]->GetLastIndex() + 1, 1000, 10000);
    // Copied because addOlder lowers m_lowestRowId after the CPU page; the memory query must use
    // the bound from before.
    const int64_t bound = m_lowestRowId;
    CDataTable rows;
    int fetched = 0;
    const auto addOlder = [&](CHistogramTimeDataSeries& series, const CDataTable& table,
                              const std::function<bool(double, double&)>& value) {
        series.AddPoints(HistoryPoints(table, value), false);
        const int64_t last = table.GetInt64(table.GetRowCount() - 1, "rowid");
        m_lowestRowId = m_lowestRowId == -1 ? last : std::min(m_lowestRowId, last);
    };
    if (QueryHistory(*server, "ProcessorUsage", count, bound, rows)) {
        fetched = int(rows.GetRowCount());
        addOlder(*m_series[0], rows, {});
    }
    const double total = MemoryTotal(*server);
    CDataTable memory;
    if (QueryHistory(*server, "FreePhysicalMemory", count, bound, memory))
        addOlder(*m_series[1], memory, [total](double v, double& y) { return MemoryUsage(v, total, y); });
    m_graph->AutoScaleX();
    m_graph->update();
    const CAxis& x = *m_graph->GetAxis(CHART_X_AXIS);
    if (std::floor(x.GetMinimum()) != std::floor(x.GetMaximum()))
        static_cast<CTimeAxis&>(*m_graph->GetAxis(CHART_X_AXIS)).SetShowDate(true);
    return fetched;
}

// Saves the line colours, then detaches the series before the graph and lastly the series
// themselves are destroyed, since the graph was given raw pointers to objects that m_series owns.
void TerminalServerViewPage::DestroyGraph()
{
    if (!m_graph) return;
    for (int i = 0; i < m_graph->GetSeriesCount(); ++i) {
        const CDataSeries& series = *m_graph->GetSeries(i);
        WriteProfileInt("GraphSettings", SettingName(series.GetName()), int(series.GetColor()));
    }
    while (m_graph->GetSeriesCount() > 0) m_graph->RemoveSeries(0);
    m_graph.reset();
    m_series.clear();
}

// Draws the graph alone, and just while its tab is open.
void TerminalServerViewPage::OnDraw(QPainter& painter)
{
    if (m_currentTab != kGraph || !m_graph) return;
    PrintGraph(*m_graph, painter, "Terminal Server '" + m_serverName + "' CPU/Memory Graph");
}
