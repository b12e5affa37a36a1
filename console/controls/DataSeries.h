#pragma once
// A named, coloured list of chart points kept in order of x; equal x values keep the order in
// which they came. The histogram kinds drop their smallest x beyond a point limit.
#include "QtText.h"

#include <QPointF>

#include <string>
#include <vector>

class QBrush;
class QPainter;

constexpr int MARKER_NONE = 0;
constexpr int MARKER_SQUARE = 1;
constexpr int MARKER_CIRCLE = 2;
constexpr int MARKER_TRIANGLE = 3;
constexpr int MARKER_CROSS = 4;

class CDataSeries
{
public:
    explicit CDataSeries(std::string name);
    virtual ~CDataSeries() = default;
    CDataSeries(const CDataSeries&) = delete;
    CDataSeries& operator=(const CDataSeries&) = delete;

    const std::string& GetName() const { return m_name; }
    // Searching from the end suits points that mostly come in order.
    virtual void AddPoint(double x, double y, bool fromEnd = true);
    // Appended at the end or put at the front, then all sorted by x.
    virtual void AddPoints(const std::vector<QPointF>& points, bool append);
    // Throws std::invalid_argument outside the points.
    QPointF GetPoint(int index) const;
    int GetLastIndex() const { return int(m_points.size()) - 1; }
    bool GetXRange(double& first, double& last) const;
    const std::vector<QPointF>& GetPoints() const { return m_points; }

    void SetColor(COLORREF colour);
    COLORREF GetColor() const { return m_colour; }
    void SetMarker(int marker);
    int GetMarker() const { return m_marker; }
    void SetPenStyle(int style);
    int GetPenStyle() const { return m_penStyle; }
    bool IsChanged() const { return m_changed; }
    void DrawMarker(const QPoint& at, QPainter& dc, const QBrush& brush) const;

protected:
    std::vector<QPointF> m_points;
    bool m_changed = false;

private:
    std::string m_name;
    int m_marker = MARKER_NONE;
    COLORREF m_colour;
    int m_penStyle = 0;
};
