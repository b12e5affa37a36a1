/*
 * Holds the point limit and hands it to the histogram series, both to those present when it
 * changes and to those added later. The grid is drawn from the axes' current origin and range.
 */
#include "HistogramChart.h"

#include "HistogramDataSeries.h"

#include <QPainter>

void CHistogramChart::SetMaxPoints(int limit)
{
    m_maxPoints = limit;
    for (CDataSeries* series : m_series)
        if (auto* histogram = dynamic_cast<CHistogramDataSeries*>(series)) histogram->SetMaxPoints(limit);
}

void CHistogramChart::AddSeries(CDataSeries* series)
{
    // The chart's limit replaces the one the series was made with, even when it is 0 and so lifts
    // the limit.
    if (auto* histogram = dynamic_cast<CHistogramDataSeries*>(series)) histogram->SetMaxPoints(m_maxPoints);
    CChart::AddSeries(series);
}

void CHistogramChart::DrawGrid(QPainter& dc)
{
    DrawPlotOutline(dc);
    const int bottom = RectBottom(m_plot);
    const int right = RectRight(m_plot);
    // The flag names the axis the lines run along: the Y flag draws vertical lines, spaced by the
    // X step.
    if (m_grid & CHART_Y_AXIS) {
        const double origin = m_xAxis->GetOrigin();
        DrawGridLines(dc, m_yGridColour, origin, origin + m_xAxis->ToValue(m_plot.width()), m_xGridStep, [&](double x) {
            const double pixel = XToPixel(x);
            // Tested while still a double, because converting a value outside int's range is
            // undefined.
            if (IsDrawablePixel(pixel)) dc.drawLine(int(pixel), m_plot.top(), int(pixel), bottom);
        });
    }
    if (m_grid & CHART_X_AXIS)
        DrawGridLines(dc, m_xGridColour, m_yAxis->GetMinimum(), m_yAxis->GetMaximum(), m_yGridStep, [&](double y) {
            const double pixel = YToPixel(y);
            if (IsDrawablePixel(pixel)) dc.drawLine(m_plot.left(), int(pixel), right, int(pixel));
        });
}
