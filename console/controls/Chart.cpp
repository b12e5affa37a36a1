/*
 * Draws a line chart into the painter it is handed and answers questions about the result. Setters
 * such as SetRange mark the layout or the rendering dirty; Draw then lays out if needed, which
 * forces a render, and paints title, legend, axes, grid and series in that order. Layout takes the
 * margins from the axes' label extents and fixes m_plot, on which the pixel conversions, hit
 * testing and the visible-range search rest, so they need a layout first. Print runs the same path
 * on an off-screen image.
 */
#include "Chart.h"

#include "ListDrawing.h"
#include "QtColors.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QStyle>
#include <QWidget>

#include <cmath>
#include <stdexcept>

namespace {

// AssignDefaultColors wraps its index with a literal 13, so the table and that number must change
// together.
const COLORREF kPalette[13] = {RGB(255, 0, 0),   RGB(32, 128, 255), RGB(255, 255, 0), RGB(255, 255, 255),
                               RGB(255, 128, 0), RGB(0, 255, 0),    RGB(255, 0, 255), RGB(0, 0, 255),
                               RGB(128, 128, 0), RGB(0, 128, 0),    RGB(128, 128, 128), RGB(128, 0, 255),
                               RGB(255, 0, 128)};

// A pixel length of a range, rounded; ranges beyond the int range count as none.
int RangePixels(const CAxis& axis)
{
    const double pixels = axis.ToPixels(axis.GetRangeExtent());
    return IsDrawablePixel(pixels) && pixels > 0 ? RoundPixel(pixels) : 0;
}

// The colours the device can show: a grayscale printer or a one-bit image has two.
int DeviceColours(const QPainter& dc)
{
    if (const auto* printer = dynamic_cast<const QPrinter*>(dc.device()))
        return printer->colorMode() == QPrinter::GrayScale ? 2 : 1 << 24;
    const int depth = dc.device() ? dc.device()->depth() : 32;
    // Depths from 24 up share one result, because shifting an int by 32 is undefined. A depth of 1
    // gives 2 colours, which Print treats as grayscale.
    return depth >= 24 ? 1 << 24 : 1 << depth;
}

}  // namespace

// The grid and legend colours copy m_titleColour, which works only while the header declares
// m_titleColour before them, since members are initialised in declaration order.
CChart::CChart()
    : m_xAxis(std::make_unique<CAxis>()),
      m_yAxis(std::make_unique<CAxis>(true, -1.0)),
      m_background(ToColorRef(GetSysColor(COLOR_WINDOW))),
      m_titleColour(ToColorRef(GetSysColor(COLOR_MENUTEXT))),
      m_xGridColour(m_titleColour),
      m_yGridColour(m_titleColour),
      m_legendTextColour(m_titleColour)
{
    SetRange(0, 100, CHART_X_AXIS | CHART_Y_AXIS);
    SetScale(10, 1.0, CHART_X_AXIS | CHART_Y_AXIS);
    SetStep(5.0, CHART_X_AXIS | CHART_Y_AXIS);
    ShowGrid(true, CHART_X_AXIS | CHART_Y_AXIS);
}

QSize CChart::TitleExtent(QPainter& dc) const
{
    // Measuring against the painter's device gives the size at that device's resolution, so a
    // screen and a printer can differ.
    const QFontMetrics metrics(PointFont(m_titleFace, m_titleSize), dc.device());
    return metrics.size(Qt::TextSingleLine, ToQ(m_title));
}

// The plot set here is provisional, built from the margins of the last layout; the dirty flag
// makes the next Draw compute it afresh.
void CChart::SetRect(const QRect& rect)
{
    m_client = rect;
    const int titleHeight = m_showTitle ? m_titleRect.height() : 0;
    m_plot = QRect(QPoint(rect.left() + m_marginLeft, rect.top() + m_marginTop + titleHeight),
                   QPoint(RectRight(rect) - m_marginRight - 1, RectBottom(rect) - m_marginBottom - 1));
    m_layoutDirty = m_renderDirty = true;
}

// Y labels take their room on the left and X labels at the bottom, then the title pushes the
// plot's top down. The sizes are clamped at 0, so a client smaller than its labels yields an empty
// plot rather than a negative one. Only the layout flag is cleared here; a caller that wants the
// picture redone must have the render flag set as well.
void CChart::Layout(QPainter& dc)
{
    m_marginLeft = m_yAxis->GetLabelExtent(dc);
    m_marginBottom = m_xAxis->GetLabelExtent(dc);
    m_marginTop = m_marginRight = 0;
    const int left = m_client.left() + m_marginLeft;
    int top = m_client.top();
    const int right = RectRight(m_client);
    const int bottom = RectBottom(m_client) - m_marginBottom;
    if (m_showTitle) {
        const int height = TitleExtent(dc).height();
        m_titleRect = QRect(0, 0, right, top + height);
        top += height;
    }
    m_plot = QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
    m_layoutDirty = false;
}

// With both flags clear this paints nothing and relies on the target still holding the last
// picture. Whoever supplies a new target must call SetRenderDirty first.
void CChart::Draw(QPainter& dc)
{
    if (m_layoutDirty) {
        m_renderDirty = true;
        Layout(dc);
    }
    if (m_renderDirty) {
        Render(dc);
        m_renderDirty = false;
    }
}

void CChart::Render(QPainter& dc)
{
    dc.fillRect(m_client, ToQColor(m_background));
    dc.setBackground(ToQColor(m_background));
    DrawTitle(dc);
    DrawLegend(dc);
    DrawAxes(dc);
    dc.save();
    // The clip is one pixel wider and taller than the plot because the outline's right and bottom
    // lines lie just past it. Title, legend and axes are painted before the clip is set, as they
    // reach outside the plot.
    dc.setClipRect(m_plot.adjusted(0, 0, 1, 1));
    DrawGrid(dc);
    DrawSeries(dc);
    dc.restore();
}

void CChart::DrawTitle(QPainter& dc)
{
    if (!m_showTitle) return;
    dc.save();
    dc.setFont(PointFont(m_titleFace, m_titleSize));
    dc.setPen(ToQColor(m_titleColour));
    dc.drawText(m_titleRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, ToQ(m_title));
    dc.restore();
}

void CChart::DrawAxes(QPainter& dc)
{
    m_xAxis->Draw(dc, m_plot);
    m_yAxis->Draw(dc, m_plot);
}

void CChart::DrawPlotOutline(QPainter& dc)
{
    const int right = RectRight(m_plot);
    const int bottom = RectBottom(m_plot);
    const QPoint outline[] = {m_plot.topLeft(), {right, m_plot.top()}, {right, bottom}, {m_plot.left(), bottom},
                              m_plot.topLeft()};
    dc.drawPolyline(outline, 5);
}

void CChart::DrawGridLines(QPainter& dc, COLORREF colour, double from, double to, double step,
                           const std::function<void(double)>& line)
{
    // Written as a negation so that a NaN step is refused along with zero and negative ones.
    if (!(step > 0) || !std::isfinite(from) || !std::isfinite(to)) return;
    dc.save();
    dc.setPen(QPen(ToQColor(colour), 1));
    // At most one line per pixel of the plot's larger side is ever seen; a range of more lines
    // than that has a step too small to draw.
    const double count = (to - from) / step;
    // From 0 to 100 by 5 the count is 20, giving 21 lines with both ends. The 1e-9 keeps the last
    // line when the division lands just above or below a whole number, and k * step avoids adding
    // up rounding errors. On a 300 by 200 plot the limit is 4 * 300 + 2 = 1202; beyond it the grid
    // is left out entirely, not thinned.
    if (count <= 4.0 * std::max(m_plot.width(), m_plot.height()) + 2)
        for (double k = 0; k <= count + 1e-9; ++k) line(from + k * step);
    dc.restore();
}

void CChart::DrawGrid(QPainter& dc)
{
    DrawPlotOutline(dc);
    const int bottom = RectBottom(m_plot);
    // A grid flag names the axis its lines run parallel to. The Y flag therefore draws vertical
    // lines in the Y colour, spaced by the X step over the X range, and the X flag does the
    // reverse.
    if (m_grid & CHART_Y_AXIS) {
        const double top = YToPixel(m_yAxis->GetMaximum());
        DrawGridLines(dc, m_yGridColour, m_xAxis->GetMinimum(), m_xAxis->GetMaximum(), m_xGridStep, [&](double x) {
            const double pixel = XToPixel(x);
            if (IsDrawablePixel(pixel) && IsDrawablePixel(top)) dc.drawLine(int(pixel), int(top), int(pixel), bottom);
        });
    }
    if (m_grid & CHART_X_AXIS) {
        const double right = XToPixel(m_xAxis->GetMaximum());
        DrawGridLines(dc, m_xGridColour, m_yAxis->GetMinimum(), m_yAxis->GetMaximum(), m_yGridStep, [&](double y) {
            const double pixel = YToPixel(y);
            if (IsDrawablePixel(pixel) && IsDrawablePixel(right))
                dc.drawLine(m_plot.left(), int(pixel), int(right), int(pixel));
        });
    }
}

double CChart::XToPixel(double x) const { return m_xAxis->ValueToPixel(x, m_plot.left(), m_plot.width()); }

// The base is the plot's bottom edge, because Y values grow upwards while pixels grow downwards.
double CChart::YToPixel(double y) const { return m_yAxis->ValueToPixel(y, RectBottom(m_plot), m_plot.height()); }

std::optional<QPoint> CChart::ValueToPixel(const QPointF& point) const
{
    const double x = XToPixel(point.x());
    const double y = YToPixel(point.y());
    // The check has to come before the casts, since converting a double outside the int range is
    // undefined. The casts then drop the fraction.
    if (!IsDrawablePixel(x) || !IsDrawablePixel(y)) return std::nullopt;
    return QPoint(int(x), int(y));
}

void CChart::DrawMarker(const CDataSeries& series, const QPointF& point, QPainter& dc, const QBrush& brush)
{
    if (const auto pixel = ValueToPixel(point)) series.DrawMarker(*pixel, dc, brush);
}

void CChart::DrawConnector(const QPointF& from, const QPointF& to, QPainter& dc)
{
    if (!m_connect) return;
    const auto a = ValueToPixel(from);
    const auto b = ValueToPixel(to);
    if (a && b) dc.drawLine(*a, *b);
}

// Finds the points to draw, plus one neighbour on either side so that the line runs on to the
// plot's edges. The points must be in ascending x order, as the scan stops at the first one past
// the end. With origin 10, end 20 and x values 0, 5, 12, 18, 25, 30 the result is first 1 and last
// 4, the points 5 to 25. An empty series gives first 0 and last -1.
void CChart::GetVisibleRange(const CDataSeries& series, int& first, int& last) const
{
    const std::vector<QPointF>& points = series.GetPoints();
    const double origin = m_xAxis->GetOrigin();
    const double end = origin + m_xAxis->ToValue(m_plot.width());
    first = 0;
    bool firstFound = false;
    int lastBelow = -1;
    for (int i = 0; i < int(points.size()); ++i) {
        const double x = points[size_t(i)].x();
        if (!firstFound && x > origin) {
            first = std::max(0, i - 1);
            firstFound = true;
        }
        if (x < end)
            lastBelow = i;
        else if (firstFound)
            break;
    }
    const int lastIndex = int(points.size()) - 1;
    // When no point lies below the end, the range runs to the last index; otherwise it takes one
    // more point if there is one.
    last = lastBelow < 0 ? lastIndex : lastBelow < lastIndex ? lastBelow + 1 : lastBelow;
}

void CChart::DrawSeries(QPainter& dc)
{
    for (CDataSeries* series : m_series) {
        const QColor colour = ToQColor(series->GetColor());
        const QBrush brush(colour);
        dc.save();
        dc.setPen(QPen(colour, 1, ToQtPenStyle(series->GetPenStyle())));
        dc.setBrush(brush);
        int first = -1;
        int last = -1;
        GetVisibleRange(*series, first, last);
        // An empty series comes back with last at -1 and is skipped here.
        if (!series->GetPoints().empty() && first >= 0 && last >= 0) {
            QPolygon line;
            for (int k = first; k <= last; ++k) {
                const auto pixel = ValueToPixel(series->GetPoints()[size_t(k)]);
                // A point without a drawable pixel gets no marker, and the polyline joins its
                // neighbours directly.
                if (!pixel) continue;
                series->DrawMarker(*pixel, dc, brush);
                line << *pixel;
            }
            dc.drawPolyline(line);
        }
        dc.restore();
    }
}

// Measures in pixels, so the result depends on the current layout, scale and scroll position. For
// each series it finds the first point at or right of the cursor and tests the segment ending
// there and the ones just before and after it, as a steep neighbour can be nearer. A cursor left
// of or at the first point, or beyond the last, matches nothing in that series.
bool CChart::HitTest(const QPoint& point, std::string& name, int& index) const
{
    const double px = point.x();
    const double py = point.y();
    double best = INFINITY;
    const CDataSeries* bestSeries = nullptr;
    int bestIndex = -1;
    for (const CDataSeries* series : m_series) {
        const std::vector<QPointF>& points = series->GetPoints();
        const auto pixel = [&](int k) { return QPointF(XToPixel(points[size_t(k)].x()), YToPixel(points[size_t(k)].y())); };
        int i = 0;
        while (i < int(points.size()) && !(pixel(i).x() >= px)) ++i;
        if (i == int(points.size()) || i == 0) continue;
        std::vector<int> starts = {i - 1};
        if (i >= 2) starts.push_back(i - 2);
        if (i < int(points.size()) - 1) starts.push_back(i);
        for (const int start : starts) {
            const QPointF a = pixel(start);
            const QPointF b = pixel(start + 1);
            const double dx = b.x() - a.x();
            const double dy = b.y() - a.y();
            const double length = std::hypot(dx, dy);
            QPointF foot;
            double distance = 0;
            // Two points on the same pixel would make the divisions below divide by zero, so the
            // distance to that one point is used.
            if (length == 0) {
                foot = a;
                distance = std::hypot(px - a.x(), py - a.y());
            } else {
                if (dx == 0)
                    foot = QPointF(a.x(), py);
                else if (dy == 0)
                    foot = QPointF(px, a.y());
                else {
                    // t is the position of the perpendicular foot along the segment, 0 at a and 1
                    // at b. For a (0,0), b (30,40) and cursor (15,10), t is 850 / 2500 = 0.34, the
                    // foot is (10.2,13.6) and the distance is 300 / 50 = 6, a hit.
                    const double t = ((px - a.x()) * dx + (py - a.y()) * dy) / (length * length);
                    foot = QPointF(a.x() + t * dx, a.y() + t * dy);
                }
                distance = std::abs(dy * (px - a.x()) - dx * (py - a.y())) / length;
            }
            const bool inside = foot.x() >= std::min(a.x(), b.x()) && foot.x() <= std::max(a.x(), b.x()) &&
                                foot.y() >= std::min(a.y(), b.y()) && foot.y() <= std::max(a.y(), b.y());
            // The foot must lie on the segment itself, not on its extension. The strict comparison
            // lets the earlier series or segment win a tie.
            if (inside && std::isfinite(distance) && distance < best) {
                best = distance;
                bestSeries = series;
                bestIndex = start;
            }
        }
    }
    if (!bestSeries || !(best < 10)) return false;
    name = bestSeries->GetName();
    index = bestIndex;
    return true;
}

// X is tested first, so passing both flags returns the X axis.
CAxis* CChart::GetAxis(int flag) const
{
    if (flag & CHART_X_AXIS) return m_xAxis.get();
    if (flag & CHART_Y_AXIS) return m_yAxis.get();
    return nullptr;
}

// Ownership moves in both directions: the chart keeps the new axis and the caller receives the old
// one. A null axis changes nothing; for a flag of neither axis, the axis passed in is destroyed on
// return.
std::unique_ptr<CAxis> CChart::SetAxis(std::unique_ptr<CAxis> axis, int flag)
{
    std::unique_ptr<CAxis>* slot = flag & CHART_X_AXIS ? &m_xAxis : flag & CHART_Y_AXIS ? &m_yAxis : nullptr;
    if (!slot || !axis) return nullptr;
    std::swap(*slot, axis);
    m_renderDirty = true;
    return axis;
}

void CChart::SetRange(double minimum, double maximum, int flags)
{
    for (const int flag : {CHART_X_AXIS, CHART_Y_AXIS})
        if ((flags & flag) && GetAxis(flag)->SetRange(minimum, maximum)) m_layoutDirty = m_renderDirty = true;
}

// Marking the layout alone is enough, because Draw turns a dirty layout into a render.
void CChart::SetScale(double pixels, double units, int flags)
{
    for (const int flag : {CHART_X_AXIS, CHART_Y_AXIS})
        if ((flags & flag) && GetAxis(flag)->SetScale(pixels, units)) m_layoutDirty = true;
}

void CChart::GetScales(double& xPixels, double& xUnits, double& yPixels, double& yUnits) const
{
    m_xAxis->GetScale(xPixels, xUnits);
    m_yAxis->GetScale(yPixels, yUnits);
}

// The step is held twice, here for the grid lines and in the axis for its own use. An axis brought
// in through SetAxis keeps its own step until this is called again.
void CChart::SetStep(double step, int flags)
{
    if (flags & CHART_X_AXIS) {
        m_xGridStep = step;
        if (m_xAxis->SetStep(step)) m_layoutDirty = m_renderDirty = true;
    }
    if (flags & CHART_Y_AXIS) {
        m_yGridStep = step;
        if (m_yAxis->SetStep(step)) m_layoutDirty = m_renderDirty = true;
    }
}

double CChart::GetStep(int flags) const
{
    if (flags & CHART_X_AXIS) return m_xGridStep;
    if (flags & CHART_Y_AXIS) return m_yGridStep;
    return 0;
}

// The flags are the whole new grid, not an addition: showing X alone drops the Y lines, and hiding
// clears both whatever the flags.
void CChart::ShowGrid(bool show, int flags)
{
    const int grid = show ? flags & (CHART_X_AXIS | CHART_Y_AXIS) : 0;
    if (grid == m_grid) return;
    m_grid = grid;
    m_layoutDirty = true;
}

void CChart::SetTitle(const std::string& title, bool show)
{
    m_title = title;
    m_showTitle = show;
    m_layoutDirty = true;
}

void CChart::SetLabelFormat(const std::string& format, int flags)
{
    for (const int flag : {CHART_X_AXIS, CHART_Y_AXIS})
        if (flags & flag) GetAxis(flag)->SetLabelFormat(format);
    m_renderDirty = true;
}

void CChart::SetAxisColor(COLORREF colour, int flags)
{
    if (flags & CHART_X_AXIS) {
        m_xGridColour = colour;
        m_xAxis->SetTickColour(colour);
    }
    if (flags & CHART_Y_AXIS) {
        m_yGridColour = colour;
        m_yAxis->SetTickColour(colour);
    }
}

void CChart::SetLegendTextColor(COLORREF colour)
{
    m_legendTextColour = colour;
    m_renderDirty = true;
}

void CChart::AddSeries(CDataSeries* series)
{
    m_series.push_back(series);
    m_renderDirty = true;
}

// The series is handed back, not deleted, and those after it move down by one index. An index out
// of range gives null here, whereas GetSeries throws.
CDataSeries* CChart::RemoveSeries(int index)
{
    if (index < 0 || index >= GetSeriesCount()) return nullptr;
    CDataSeries* series = m_series[size_t(index)];
    m_series.erase(m_series.begin() + index);
    m_renderDirty = true;
    return series;
}

CDataSeries* CChart::GetSeries(int index) const
{
    if (index < 0 || index >= GetSeriesCount()) throw std::invalid_argument("series index outside the chart");
    return m_series[size_t(index)];
}

CDataSeries* CChart::FindSeries(const std::string& name) const
{
    for (CDataSeries* series : m_series)
        if (series->GetName() == name) return series;
    return nullptr;
}

void CChart::AssignDefaultColors()
{
    for (size_t i = 0; i < m_series.size(); ++i) {
        m_series[i]->SetColor(kPalette[i % 13]);
        // Series 0 to 12 get marker 0 and series 13 to 25 repeat the colours with marker 1; series
        // 26 looks like series 0 again.
        m_series[i]->SetMarker(int(i / 13 % 2));
    }
}

// These axis codes are not the CHART_ flags: 1 means Y here but X there.
void CChart::ScrollTo(int axis, int position)
{
    if (axis == 0 || axis == 3) m_xAxis->ScrollTo(position);
    if (axis == 1 || axis == 3) m_yAxis->ScrollTo(position);
    m_renderDirty = true;
}

// The previous callback is returned, but the old window and page are not; to put it back, the
// caller must supply them again.
ChartMoreDataCallback CChart::SetMoreDataCallback(ChartMoreDataCallback callback, CChartCtrl* window, void* page)
{
    std::swap(m_moreData, callback);
    m_window = window;
    m_page = page;
    return callback;
}

bool CChart::RequestMoreData(int direction)
{
    // Set before the callback runs and whatever it returns, so the next Draw repaints.
    m_renderDirty = true;
    return m_moreData && m_moreData(m_window, m_page, m_countHint, direction);
}

// Sizes the window so that neither range needs scrolling. At 10 pixels per unit, a range of 0 to
// 100 takes 1000 pixels, to which the other axis' labels, both frame edges and perhaps a scroll
// bar are added. A title adds its height and can widen the result.
void CChart::CalcWindowSize(QPainter& dc, const QWidget& window, int& width, int& height, bool withScrollBars)
{
    if (m_layoutDirty) Layout(dc);
    const int frame = window.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &window);
    const int scrollBar = window.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &window);
    width = RangePixels(*m_xAxis) + m_yAxis->GetLabelExtent(dc) + 2 * frame + (withScrollBars ? scrollBar : 0);
    height = RangePixels(*m_yAxis) + m_xAxis->GetLabelExtent(dc) + 2 * frame + (withScrollBars ? scrollBar : 0);
    if (m_showTitle) {
        const QSize title = TitleExtent(dc);
        height += title.height();
        width = std::max(width, title.width());
    }
}

// Prints with a white background and, on a device of two colours, with pen styles in place of
// colours to tell series apart. Background, rectangle and styles are put back at the end, so the
// series list must not change meanwhile.
void CChart::Print(QPainter& dc)
{
    const QRect client = m_client;
    const COLORREF background = m_background;
    m_background = RGB(255, 255, 255);
    std::vector<int> styles;
    const bool grayscale = DeviceColours(dc) < 3;
    if (grayscale)
        for (size_t i = 0; i < m_series.size(); ++i) {
            styles.push_back(m_series[i]->GetPenStyle());
            m_series[i]->SetPenStyle(int(i % 5));
        }
    // The chart is drawn at its screen size and the picture mapped onto the page keeping its
    // proportions, so that labels keep their size against the plot.
    QImage picture(std::max(1, client.width()), std::max(1, client.height()), QImage::Format_RGB32);
    {
        // The inner block ends this painter before the picture is converted and drawn. The
        // translation moves the client's corner to the image's origin.
        QPainter painter(&picture);
        painter.translate(-client.topLeft());
        m_layoutDirty = m_renderDirty = true;
        Draw(painter);
    }
    if (grayscale) picture = picture.convertToFormat(QImage::Format_Grayscale8);
    const QSize page(dc.device()->width(), dc.device()->height());
    // A 400 by 300 picture on a 2000 by 3000 page is drawn at 2000 by 1500, from the top left
    // corner.
    dc.drawImage(QRect(QPoint(0, 0), picture.size().scaled(page, Qt::KeepAspectRatio)), picture);
    m_background = background;
    // Marks everything dirty again, so the next screen drawing replaces the layout made for the
    // print image.
    SetRect(client);
    // The list is empty unless the styles were changed, so a colour print skips this.
    for (size_t i = 0; i < styles.size(); ++i) m_series[i]->SetPenStyle(styles[i]);
}
