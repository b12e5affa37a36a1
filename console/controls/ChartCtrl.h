#pragma once
// The window of a chart: draws it through a back buffer, scrolls its axes with scroll bars,
// shows the series under the resting pointer in a tip, asks the chart's owner for more data at
// either end of the X range and opens "Graph Controls" on a right click.
#include "Chart.h"
#include "PopupMessage.h"
#include "TimerHost.h"

#include <QFrame>
#include <QPixmap>

#include <memory>

class QScrollBar;

class CChartCtrl : public QFrame, protected CTimerHost
{
public:
    // The kinds of window bring their kind of chart.
    explicit CChartCtrl(QWidget* parent = nullptr, std::unique_ptr<CChart> chart = std::make_unique<CChart>());
    ~CChartCtrl() override;

    // Shown unless the style lacks WS_VISIBLE; the object is named by the id.
    virtual bool Create(uint32_t style, const QRect& rect, QWidget* parent, int id);
    virtual bool PaintTo(QPainter& target);
    virtual void Render();
    virtual void Layout();
    virtual void UpdateScrollBars();
    // The pointer in client coordinates.
    virtual void ShowTip(const QPoint& point);
    // A scroll bar's action (SB_ codes); the track position for SB_THUMBTRACK.
    virtual void OnScroll(Qt::Orientation bar, int code, int trackPosition = 0);
    // The hover of the resting pointer, in client coordinates.
    void OnMouseHover(const QPoint& point);

    CChart& GetChart() const { return *m_chart; }
    CAxis* GetAxis(int flag) const { return m_chart->GetAxis(flag); }
    std::unique_ptr<CAxis> SetAxis(std::unique_ptr<CAxis> axis, int flag);
    void SetTitle(const std::string& title, bool show) { m_chart->SetTitle(title, show); }
    const std::string& GetTitle() const { return m_chart->GetTitle(); }
    void SetLegendTextColor(COLORREF colour) { m_chart->SetLegendTextColor(colour); }
    void SetLabelFormat(const std::string& format, int flags) { m_chart->SetLabelFormat(format, flags); }
    void SetRange(double minimum, double maximum, int flags) { m_chart->SetRange(minimum, maximum, flags); }
    void SetAxisScale(double pixels, double units, int flags) { m_chart->SetScale(pixels, units, flags); }
    void GetScales(double& xPixels, double& xUnits, double& yPixels, double& yUnits) const
    {
        m_chart->GetScales(xPixels, xUnits, yPixels, yUnits);
    }
    void SetBackground(COLORREF colour) { m_chart->SetBackground(colour); }
    void SetAxisColor(COLORREF colour, int flags) { m_chart->SetAxisColor(colour, flags); }
    void SetStep(double step, int flags) { m_chart->SetStep(step, flags); }
    double GetStep(int flags) const { return m_chart->GetStep(flags); }
    void CalcWindowSize(int& width, int& height, bool withScrollBars);
    CDataSeries* RemoveSeries(int index) { return m_chart->RemoveSeries(index); }
    CDataSeries* GetSeries(int index) const { return m_chart->GetSeries(index); }
    CDataSeries* FindSeries(const std::string& name) const { return m_chart->FindSeries(name); }
    int GetSeriesCount() const { return m_chart->GetSeriesCount(); }
    void AssignDefaultColors() { m_chart->AssignDefaultColors(); }
    void SetMoreDataCallback(ChartMoreDataCallback callback, void* page)
    {
        m_chart->SetMoreDataCallback(std::move(callback), this, page);
    }
    bool RequestMoreData(int direction) { return m_chart->RequestMoreData(direction); }
    // Vertical: the Y axis scrolls to the position plus the bar's page; horizontal: X to the position.
    void SetScrollPos(Qt::Orientation bar, int position, bool redraw);

    // The area the chart draws in, in the window's coordinates: inside the frame, without the
    // scroll bars shown.
    QRect ClientRect() const;
    QScrollBar& GetScrollBar(Qt::Orientation bar) const;
    bool IsScrollBarShown(Qt::Orientation bar) const { return bar == Qt::Horizontal ? m_hShown : m_vShown; }
    CPopupMessage& GetTipWindow() { return m_tip; }
    CPopupMessage& GetStatusWindow() { return m_status; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void OnTimer(int id) override;

    // A fresh back buffer of the client size; false when none can be made.
    bool MakeBackBuffer();
    // Copies the back buffer into the client area.
    void CopyBackBuffer(QPainter& target);
    // The chart's rectangle follows the client area.
    void FitChartToClient();
    void PlaceScrollBars();

    std::unique_ptr<CChart> m_chart;
    QPixmap m_backBuffer;
    CPopupMessage m_tip;
    CPopupMessage m_status;
    QScrollBar* m_hBar;
    QScrollBar* m_vBar;
    QPoint m_lastHover;
    QPoint m_lastMove;
    bool m_hShown = false;
    bool m_vShown = false;
};
