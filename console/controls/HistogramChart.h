#pragma once
// The chart of the load-history graphs: one point limit for all its series, and vertical grid
// lines over the visible window only, so that they scroll with the data.
#include "Chart.h"

class CHistogramChart : public CChart
{
public:
    void SetMaxPoints(int limit);
    int GetMaxPoints() const { return m_maxPoints; }
    // Only histogram series take the chart's limit.
    void AddSeries(CDataSeries* series) override;
    void DrawGrid(QPainter& dc) override;

private:
    int m_maxPoints = 0;
};
