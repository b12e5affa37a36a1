/*
 * Turns stored history into plot points, colours the axes, fits a chart below a list and prints it
 * under another title. The functions keep no state of their own; they work on the rows or chart
 * they are given.
 */
#include "LoadGraph.h"

#include "ChartTypes.h"
#include "DataTable.h"
#include "HistogramCtrl.h"

#include <QRect>

#include <algorithm>
#include <bit>
#include <cmath>

// The integer's bits are reinterpreted, not its value converted.
double OleTime(int64_t bits) { return std::bit_cast<double>(bits); }

std::vector<QPointF> HistoryPoints(const CDataTable& rows, const std::function<bool(double, double&)>& value)
{
    std::vector<QPointF> points;
    // Walking backwards turns the newest-first rows into rising times.
    for (int64_t row = rows.GetRowCount() - 1; row >= 0; --row) {
        const double time = OleTime(rows.GetInt64(row, "TimeStamp"));
        double y = rows.GetDouble(row, "Value");
        if (value && !value(y, y)) continue;
        if (std::isfinite(time) && std::isfinite(y)) points.emplace_back(time, y);
    }
    return points;
}

void ColourGraphAxes(CHistogramCtrl& graph)
{
    graph.SetAxisColor(kGraphGridColour, CHART_X_AXIS | CHART_Y_AXIS);
    for (const int flag : {CHART_Y_AXIS, CHART_X_AXIS}) {
        graph.GetAxis(flag)->SetLabelColour(kGraphTextColour);
        graph.GetAxis(flag)->SetTickColour(kGraphGridColour);
    }
}

void FitGraphToList(CHistogramCtrl& graph, const QRect& list, double extent)
{
    const QRect r = list.adjusted(10, 25, -10, -25);
    const int left = graph.x();
    const int top = graph.y();
    // With top at 300 and the area's bottom at 520 the height is 210 (520 - 10 - 300). With the
    // bottom at 450 only 150 would be left, so the height becomes 200.
    const int bottom = RectBottom(r) - top >= 200 ? RectBottom(r) - 10 : top + 200;
    graph.setUpdatesEnabled(false);
    graph.setGeometry(left, top, std::max(1, RectRight(r) - left), bottom - top);
    graph.SetAxisScale(bottom - top, extent, CHART_Y_AXIS);
    graph.SetAxisRange(0, extent, CHART_Y_AXIS);
    int width = 0;
    int height = 0;
    // The first scale is a trial to measure the labels and bars. For a height of 300 that measures
    // 340, the final scale is 600 - 340 - 10 = 250.
    graph.CalcWindowSize(width, height, true);
    // The whole chart with its labels and bars fits the window.
    graph.SetAxisScale(std::max(1, 2 * (bottom - top) - height - 10), extent, CHART_Y_AXIS);
    graph.setUpdatesEnabled(true);
    graph.update();
}

void PrintGraph(CHistogramCtrl& graph, QPainter& painter, const std::string& title)
{
    const std::string shown = graph.GetTitle();
    graph.SetTitle(title, true);
    graph.GetChart().Print(painter);
    graph.SetTitle(shown, false);
    graph.update();
}
