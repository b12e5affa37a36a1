/*
 * Ties the histogram chart to scrolling and painting. Each paint first fits the X axis to the
 * data, then moves the view to the newest end if the user has not scrolled away, and last renders
 * into the back buffer and copies it out. The flag for following is set in OnScroll and read in
 * PaintTo.
 */
#include "HistogramCtrl.h"

#include "HistogramChart.h"

#include <QPainter>
#include <QScrollBar>

CHistogramCtrl::CHistogramCtrl(QWidget* parent) : CChartCtrl(parent, std::make_unique<CHistogramChart>()) {}

// The cast relies on the constructor having given the base a CHistogramChart.
CHistogramChart& CHistogramCtrl::Histogram() const { return static_cast<CHistogramChart&>(*m_chart); }

void CHistogramCtrl::AddSeries(CDataSeries* series) { Histogram().AddSeries(series); }

void CHistogramCtrl::SetMaxPoints(int limit) { Histogram().SetMaxPoints(limit); }

void CHistogramCtrl::SetAxisRange(double minimum, double maximum, int flags)
{
    m_chart->SetRange(minimum, maximum, flags);
    UpdateScrollBars();
}

bool CHistogramCtrl::AutoScaleX()
{
    bool found = false;
    double earliest = 0;
    double latest = 0;
    for (int i = 0; i < m_chart->GetSeriesCount(); ++i) {
        double first = 0;
        double last = 0;
        // Series without points or with a non-finite end are skipped, as one such value would
        // spoil the range for the rest.
        if (!m_chart->GetSeries(i)->GetXRange(first, last) || !std::isfinite(first) || !std::isfinite(last)) continue;
        earliest = found ? std::min(earliest, first) : first;
        latest = found ? std::max(latest, last) : last;
        found = true;
    }
    if (found) SetAxisRange(earliest, latest, CHART_X_AXIS);
    return found;
}

bool CHistogramCtrl::PaintTo(QPainter& target)
{
    AutoScaleX();
    if (!MakeBackBuffer()) return false;
    if (m_followNewest) {
        if (m_hShown) {
            SetScrollPos(Qt::Horizontal, m_hBar->maximum(), true);
        } else {
            CAxis& x = *m_chart->GetAxis(CHART_X_AXIS);
            // Without a scroll bar the origin is set directly: with a maximum of 100 and a plot 40
            // wide in axis values, the view starts at 60.
            x.SetOrigin(x.GetMaximum() - x.ToValue(m_chart->GetPlotRect().width()));
            m_chart->SetRenderDirty();
        }
    }
    Render();
    CopyBackBuffer(target);
    return true;
}

void CHistogramCtrl::OnScroll(Qt::Orientation bar, int code, int trackPosition)
{
    CChartCtrl::OnScroll(bar, code, trackPosition);
    // Read after the base class has moved the bar; scrolling back to the end turns following on
    // again.
    if (bar == Qt::Horizontal) m_followNewest = m_hBar->value() >= m_hBar->maximum();
}
