#pragma once
// A line chart drawn into a painter: a plot framed by an X and a Y axis, grid lines, one
// polyline with markers per series and an optional title. It finds the series under a point,
// prints itself onto a page, asks its owner for more data and computes the window size that
// shows its whole range. Axes are the chart's own; series belong to their creator.
#include "Axis.h"
#include "DataSeries.h"

#include <QPointF>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CChartCtrl;
class QBrush;
class QPainter;
class QWidget;

// Axis flags.
constexpr int CHART_X_AXIS = 1;
constexpr int CHART_Y_AXIS = 2;

// Asked for older (direction 1) or newer (0) data; true when data was added.
using ChartMoreDataCallback = std::function<bool(CChartCtrl* chartWindow, void* page, int countHint, int direction)>;

class CChart
{
public:
    CChart();
    virtual ~CChart() = default;
    CChart(const CChart&) = delete;
    CChart& operator=(const CChart&) = delete;

    virtual void Render(QPainter& dc);
    virtual void Draw(QPainter& dc);
    virtual void Print(QPainter& dc);
    virtual void Layout(QPainter& dc);
    // The series within 10 pixels of the point: its name and the index of its segment's first
    // point; false leaves both unchanged.
    virtual bool HitTest(const QPoint& point, std::string& name, int& index) const;
    // None for a point whose pixel cannot be drawn.
    virtual std::optional<QPoint> ValueToPixel(const QPointF& point) const;
    virtual double XToPixel(double x) const;
    virtual double YToPixel(double y) const;
    virtual void DrawMarker(const CDataSeries& series, const QPointF& point, QPainter& dc, const QBrush& brush);
    virtual void DrawConnector(const QPointF& from, const QPointF& to, QPainter& dc);
    virtual void DrawGrid(QPainter& dc);
    virtual void DrawAxes(QPainter& dc);
    virtual void DrawTitle(QPainter& dc);
    virtual void DrawSeries(QPainter& dc);
    virtual void DrawLegend(QPainter&) {}
    virtual void GetVisibleRange(const CDataSeries& series, int& first, int& last) const;

    void SetRect(const QRect& rect);
    const QRect& GetRect() const { return m_client; }
    const QRect& GetPlotRect() const { return m_plot; }
    CAxis* GetAxis(int flag) const;
    // The old axis of the flag, for the caller; none for other flags.
    std::unique_ptr<CAxis> SetAxis(std::unique_ptr<CAxis> axis, int flag);
    void SetRange(double minimum, double maximum, int flags);
    void SetScale(double pixels, double units, int flags);
    void GetScales(double& xPixels, double& xUnits, double& yPixels, double& yUnits) const;
    void SetStep(double step, int flags);
    double GetStep(int flags) const;
    void ShowGrid(bool show, int flags);
    void SetTitle(const std::string& title, bool show);
    const std::string& GetTitle() const { return m_title; }
    bool IsTitleShown() const { return m_showTitle; }
    void SetLabelFormat(const std::string& format, int flags);
    void SetAxisColor(COLORREF colour, int flags);
    void SetBackground(COLORREF colour) { m_background = colour; }
    COLORREF GetBackground() const { return m_background; }
    void SetLegendTextColor(COLORREF colour);
    virtual void AddSeries(CDataSeries* series);
    CDataSeries* RemoveSeries(int index);
    // Throws std::invalid_argument outside the series.
    CDataSeries* GetSeries(int index) const;
    int GetSeriesCount() const { return int(m_series.size()); }
    CDataSeries* FindSeries(const std::string& name) const;
    void AssignDefaultColors();
    // Axis 0 X, 1 Y, 3 both.
    void ScrollTo(int axis, int position);
    ChartMoreDataCallback SetMoreDataCallback(ChartMoreDataCallback callback, CChartCtrl* window, void* page);
    bool HasMoreDataCallback() const { return bool(m_moreData); }
    bool RequestMoreData(int direction);
    // The frame and scroll-bar sizes come from the style of the window given.
    void CalcWindowSize(QPainter& dc, const QWidget& window, int& width, int& height, bool withScrollBars);
    void SetLayoutDirty() { m_layoutDirty = true; }
    void SetRenderDirty() { m_renderDirty = true; }

protected:
    QRect m_client;
    QRect m_plot;
    int m_marginLeft = 0;
    int m_marginTop = 0;
    int m_marginRight = 0;
    int m_marginBottom = 0;
    QRect m_titleRect;
    std::unique_ptr<CAxis> m_xAxis;
    std::unique_ptr<CAxis> m_yAxis;
    bool m_layoutDirty = true;
    bool m_renderDirty = true;
    bool m_showTitle = false;
    int m_grid = 3;
    std::string m_title;
    COLORREF m_background;
    COLORREF m_titleColour;
    COLORREF m_xGridColour;
    COLORREF m_yGridColour;
    COLORREF m_legendTextColour;
    double m_xGridStep = 5.0;
    double m_yGridStep = 5.0;
    std::string m_titleFace = "Arial";
    int m_titleSize = 160;
    bool m_connect = true;
    ChartMoreDataCallback m_moreData;
    CChartCtrl* m_window = nullptr;
    void* m_page = nullptr;
    int m_countHint = -1;
    std::vector<CDataSeries*> m_series;

    // The outline of the plot with the painter's pen.
    void DrawPlotOutline(QPainter& dc);
    // Lines of one grid over the values from, from + step, ... up to to (inclusive).
    void DrawGridLines(QPainter& dc, COLORREF colour, double from, double to, double step,
                       const std::function<void(double)>& line);
    QSize TitleExtent(QPainter& dc) const;
};
