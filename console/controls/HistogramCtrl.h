#pragma once
// The chart window of the load-history graphs: fits its X range to the data at every paint and
// keeps the newest data in view until the user scrolls away from the end.
#include "ChartCtrl.h"

class CHistogramChart;

class CHistogramCtrl : public CChartCtrl
{
public:
    explicit CHistogramCtrl(QWidget* parent = nullptr);

    void AddSeries(CDataSeries* series);
    void SetMaxPoints(int limit);
    void SetAxisRange(double minimum, double maximum, int flags);
    // The X range from the earliest to the latest point of all series; false without points.
    bool AutoScaleX();
    void OnScroll(Qt::Orientation bar, int code, int trackPosition = 0) override;
    bool PaintTo(QPainter& target) override;
    bool IsFollowingNewest() const { return m_followNewest; }

private:
    CHistogramChart& Histogram() const;

    bool m_followNewest = true;
};
