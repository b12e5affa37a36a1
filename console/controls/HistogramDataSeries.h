#pragma once
// A series that keeps at most its point limit (0 or less: no limit), the smallest x dropped
// first; the time kind holds OLE dates as x.
#include "DataSeries.h"

class CHistogramDataSeries : public CDataSeries
{
public:
    CHistogramDataSeries(std::string name, int maxPoints) : CDataSeries(std::move(name)), m_maxPoints(maxPoints) {}

    void SetMaxPoints(int limit);
    int GetMaxPoints() const { return m_maxPoints; }
    void AddPoint(double x, double y, bool fromEnd = true) override;
    void AddPoints(const std::vector<QPointF>& points, bool append) override;

private:
    void Trim();

    int m_maxPoints;
};

class CHistogramTimeDataSeries : public CHistogramDataSeries
{
public:
    using CHistogramDataSeries::CHistogramDataSeries;
};
