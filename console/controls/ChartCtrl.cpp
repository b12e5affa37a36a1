/*
 * Hosts a chart in a scrollable frame, painting it through a back buffer and turning scroll, hover
 * and right-button input into calls on it. A resize makes a new buffer, fits the chart to the
 * client area and then works out which scroll bars are needed, in that order, as each step uses
 * the one before. The chart's rectangle starts at (0,0), so mouse points are shifted into client
 * coordinates before they reach it. Scrolling to either end of the horizontal bar can ask the
 * chart for more data.
 */
#include "ChartCtrl.h"

#include "ChartDlg.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

namespace {

constexpr int kHoverTimer = 1;
constexpr int kHoverMs = 500;
constexpr int kTipMs = 2000;

// The bar's positions from the axis' scroll information: 0 to the scroll limit.
void SetScrollInfo(QScrollBar& bar, const SCROLLINFO& info)
{
    const int page = int(std::min<unsigned>(info.nPage, INT_MAX));
    // The last position still shows a full page: with 0 to 999 and a page of 300 the limit is 999
    // - 299 = 700.
    const int limit = std::max(info.nMin, info.nMax - std::max(page - 1, 0));
    const QSignalBlocker quiet(bar);
    bar.setRange(info.nMin, limit);
    bar.setPageStep(page);
    bar.setSingleStep(std::max(1, page / 10));
    bar.setValue(info.nPos);
}

// Both orientations share the left and right codes. The constructor's handler forwards only line,
// page and thumb moves; for other actions the bar returns to its present value.
int ScrollCode(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return SB_LINELEFT;
    case QAbstractSlider::SliderSingleStepAdd: return SB_LINERIGHT;
    case QAbstractSlider::SliderPageStepSub: return SB_PAGELEFT;
    case QAbstractSlider::SliderPageStepAdd: return SB_PAGERIGHT;
    case QAbstractSlider::SliderMove: return SB_THUMBTRACK;
    case QAbstractSlider::SliderToMinimum: return SB_LEFT;
    case QAbstractSlider::SliderToMaximum: return SB_RIGHT;
    default: return SB_ENDSCROLL;
    }
}

}  // namespace

CChartCtrl::CChartCtrl(QWidget* parent, std::unique_ptr<CChart> chart)
    : QFrame(parent),
      m_chart(std::move(chart)),
      m_tip(this),
      m_status(this),
      m_hBar(new QScrollBar(Qt::Horizontal, this)),
      m_vBar(new QScrollBar(Qt::Vertical, this))
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_hBar->hide();
    m_vBar->hide();
    for (QScrollBar* bar : {m_hBar, m_vBar})
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar](int action) {
            // Qt emits actionTriggered after moving the slider position but before making it the
            // value. The handler therefore saves the tracked position, puts the old value back and
            // lets OnScroll work out the step from it. Setting the slider position at the end
            // matters because Qt takes that as the value once the handler returns.
            const int before = bar->value();
            const int track = bar->sliderPosition();
            const int code = ScrollCode(action);
            if (code == SB_LINELEFT || code == SB_LINERIGHT || code == SB_PAGELEFT || code == SB_PAGERIGHT ||
                code == SB_THUMBTRACK) {
                bar->setValue(before);
                OnScroll(bar->orientation(), code, track);
            }
            // The bar ends where the chart's handling left it.
            bar->setSliderPosition(bar->value());
        });
}

CChartCtrl::~CChartCtrl() = default;

bool CChartCtrl::Create(uint32_t style, const QRect& rect, QWidget* parent, int id)
{
    m_chart->SetRect(QRect(0, 0, rect.width(), rect.height()));
    setParent(parent);
    setObjectName(QString::number(id));
    setGeometry(rect);
    // Only the 0x10000000 bit of the style is used, to decide visibility.
    setVisible(style & 0x10000000);
    return true;
}

// Depends on m_hShown and m_vShown, so these must be updated before the bars are placed along its
// edges or the chart is fitted to it.
QRect CChartCtrl::ClientRect() const
{
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const QRect contents = contentsRect();
    return QRect(contents.topLeft(), QSize(std::max(0, contents.width() - (m_vShown ? bar : 0)),
                                           std::max(0, contents.height() - (m_hShown ? bar : 0))));
}

QScrollBar& CChartCtrl::GetScrollBar(Qt::Orientation bar) const { return bar == Qt::Horizontal ? *m_hBar : *m_vBar; }

void CChartCtrl::PlaceScrollBars()
{
    const QRect client = ClientRect();
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    m_hBar->setGeometry(client.left(), RectBottom(client), client.width(), extent);
    m_vBar->setGeometry(RectRight(client), client.top(), extent, client.height());
    m_hBar->setVisible(m_hShown);
    m_vBar->setVisible(m_vShown);
}

void CChartCtrl::FitChartToClient() { m_chart->SetRect(QRect(QPoint(0, 0), ClientRect().size())); }

bool CChartCtrl::MakeBackBuffer()
{
    const QSize size = ClientRect().size();
    if (size.isEmpty()) return false;
    m_backBuffer = QPixmap(size);
    if (m_backBuffer.isNull()) return false;
    // A new pixmap has undefined contents, so the chart must paint it in full even if nothing else
    // changed.
    m_chart->SetRenderDirty();
    return true;
}

void CChartCtrl::Layout()
{
    if (m_backBuffer.isNull() && !MakeBackBuffer()) return;
    QPainter dc(&m_backBuffer);
    m_chart->Layout(dc);
}

void CChartCtrl::Render()
{
    if (m_backBuffer.isNull()) return;
    QPainter dc(&m_backBuffer);
    m_chart->Draw(dc);
}

void CChartCtrl::CopyBackBuffer(QPainter& target) { target.drawPixmap(ClientRect().topLeft(), m_backBuffer); }

// Each paint starts from a new buffer, so Draw renders afresh every time. An empty client area
// paints nothing.
bool CChartCtrl::PaintTo(QPainter& target)
{
    if (!MakeBackBuffer()) return false;
    Render();
    CopyBackBuffer(target);
    return true;
}

void CChartCtrl::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    // The corner between the two scroll bars belongs to neither.
    painter.fillRect(contentsRect(), palette().window());
    PaintTo(painter);
}

void CChartCtrl::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    if (MakeBackBuffer()) {
        FitChartToClient();
        UpdateScrollBars();
    }
    update();
}

// A bar that appears takes room from the other direction. With a 15 pixel bar, a 300 by 200 plot
// and content of 1000 by 190, the first pass shows the horizontal bar, the height drops to 185,
// and the second pass shows the vertical one. Two passes are the limit, so the bars cannot keep
// switching on and off.
void CChartCtrl::UpdateScrollBars()
{
    for (int pass = 0; pass < 2; ++pass) {
        // Layout first: the plot depends on the labels, and a bar shown or hidden changes the client area.
        Layout();
        const QRect plot = m_chart->GetPlotRect();
        const CAxis& x = *m_chart->GetAxis(CHART_X_AXIS);
        const CAxis& y = *m_chart->GetAxis(CHART_Y_AXIS);
        const bool hNeeded = x.ToPixels(x.GetRangeExtent()) > plot.width();
        const bool vNeeded = y.ToPixels(y.GetRangeExtent()) > plot.height();
        SCROLLINFO info;
        if (hNeeded) {
            x.GetScrollInfo(info, plot.width());
            SetScrollInfo(*m_hBar, info);
        }
        if (vNeeded) {
            y.GetScrollInfo(info, plot.height());
            SetScrollInfo(*m_vBar, info);
        }
        const bool changed = hNeeded != m_hShown || vNeeded != m_vShown;
        m_hShown = hNeeded;
        m_vShown = vNeeded;
        PlaceScrollBars();
        if (!changed) break;
        MakeBackBuffer();
        FitChartToClient();
    }
}

void CChartCtrl::SetScrollPos(Qt::Orientation bar, int position, bool redraw)
{
    QScrollBar& scrollBar = GetScrollBar(bar);
    if (bar == Qt::Vertical)
        m_chart->ScrollTo(1, position + scrollBar.pageStep());
    else
        m_chart->ScrollTo(0, position);
    // Moving the bar from code must not send its signals back into the control.
    const QSignalBlocker quiet(scrollBar);
    scrollBar.setValue(position);
    if (redraw) update();
}

// A line step is a tenth of a page, so with a page of 300 it moves 30, and both kinds of step stop
// at the bar's ends. Reaching the minimum asks for older data and the limit for newer; if the two
// are equal, only older data is requested.
void CChartCtrl::OnScroll(Qt::Orientation bar, int code, int trackPosition)
{
    QScrollBar& scrollBar = GetScrollBar(bar);
    const int minimum = scrollBar.minimum();
    const int limit = scrollBar.maximum();
    const int page = scrollBar.pageStep();
    int position = scrollBar.value();
    switch (code) {
    case SB_LINELEFT: position = std::max(minimum, position - page / 10); break;
    case SB_LINERIGHT: position = std::min(limit, position + page / 10); break;
    case SB_PAGELEFT: position = std::max(minimum, position - page); break;
    case SB_PAGERIGHT: position = std::min(limit, position + page); break;
    case SB_THUMBTRACK: position = trackPosition; break;
    default: return;
    }
    SetScrollPos(bar, position, true);
    update();
    if (bar != Qt::Horizontal || !m_chart->HasMoreDataCallback()) return;
    if (position == minimum) {
        m_status.SetMessage("Retrieving more data...", 0);
        // The callback runs before control returns to the event loop, so the message is painted at
        // once instead of waiting for an update.
        m_status.repaint();
        if (m_chart->RequestMoreData(1)) update();
        m_status.SetMessage("", 0);
    } else if (position == limit) {
        if (m_chart->RequestMoreData(0)) update();
    }
}

void CChartCtrl::mouseMoveEvent(QMouseEvent* event)
{
    m_lastMove = event->position().toPoint() - ClientRect().topLeft();
    // The pointer rests when no move comes for the hover time.
    SetTimer(kHoverTimer, kHoverMs);
    QFrame::mouseMoveEvent(event);
}

void CChartCtrl::leaveEvent(QEvent* event)
{
    KillTimer(kHoverTimer);
    QFrame::leaveEvent(event);
}

void CChartCtrl::OnTimer(int id)
{
    if (id != kHoverTimer) return;
    // Stopping the timer makes the hover fire once for each rest of the pointer.
    KillTimer(kHoverTimer);
    OnMouseHover(m_lastMove);
}

void CChartCtrl::OnMouseHover(const QPoint& point)
{
    if (point != m_lastHover) ShowTip(point);
    m_lastHover = point;
}

void CChartCtrl::ShowTip(const QPoint& point)
{
    std::string name;
    int index = 0;
    // The return value can be ignored because a miss leaves the name empty.
    m_chart->HitTest(point, name, index);
    m_tip.SetMessage(name, kTipMs);
    const int width = m_tip.width();
    // The tip goes to the right unless it would pass the plot's edge. With the edge at 400 and a
    // width of 80, a point at 350 puts it at 250, and one at 100 puts it at 120.
    const int x = point.x() + width > RectRight(m_chart->GetPlotRect()) ? point.x() - width - 20 : point.x() + 20;
    m_tip.move(ClientRect().topLeft() + QPoint(x, point.y()));
    m_tip.raise();
    m_tip.update();
}

void CChartCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        CChartDlg dialog(*this);
        dialog.DoModal();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

// The right button is the chart's own: a menu of the page below, which X opens on the press,
// would take the release that opens "Graph Controls".
void CChartCtrl::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

std::unique_ptr<CAxis> CChartCtrl::SetAxis(std::unique_ptr<CAxis> axis, int flag)
{
    return m_chart->SetAxis(std::move(axis), flag);
}

void CChartCtrl::CalcWindowSize(int& width, int& height, bool withScrollBars)
{
    // Only text measurements are needed, so one pixel is enough and no back buffer has to exist.
    // The painter is given the widget's font because one on an image does not take it over.
    QImage probe(1, 1, QImage::Format_RGB32);
    QPainter dc(&probe);
    dc.setFont(font());
    m_chart->CalcWindowSize(dc, *this, width, height, withScrollBars);
}
