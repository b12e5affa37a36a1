/*
 * Lets the base class insert in x order, then trims the front.
 */
#include "HistogramDataSeries.h"

void CHistogramDataSeries::SetMaxPoints(int limit)
{
    m_maxPoints = limit;
    Trim();
}

void CHistogramDataSeries::AddPoint(double x, double y, bool fromEnd)
{
    CDataSeries::AddPoint(x, y, fromEnd);
    Trim();
}

void CHistogramDataSeries::AddPoints(const std::vector<QPointF>& points, bool append)
{
    CDataSeries::AddPoints(points, append);
    Trim();
}

void CHistogramDataSeries::Trim()
{
    if (m_maxPoints <= 0 || m_points.size() <= size_t(m_maxPoints)) return;
    // With a limit of 3, x values 1 to 5 leave 3, 4 and 5. A new point below all others in a full
    // series is dropped at once.
    m_points.erase(m_points.begin(), m_points.end() - m_maxPoints);
    m_changed = true;
}
