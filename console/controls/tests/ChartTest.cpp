/*
 * Tests charting from the bottom up: point order in data series, ranges and scrolling of axes,
 * drawing and hit testing of a chart, printing, and finally a histogram window with its tips and
 * its dialog. Charts are drawn into images, so expectations can read pixels, label lists and pen
 * styles without a screen. The two fixtures fix rectangles, ranges and scales, and the expected
 * pixel positions are derived from those numbers. Time comes from a manual clock and colour
 * choices from scripted prompts. Several tests draw once before they read the plot rectangle, axes
 * or scroll bar, because these are read as the last drawing left them.
 */
#include "ChartDlg.h"
#include "DialogButtons.h"
#include "GoldenDump.h"
#include "HistogramChart.h"
#include "HistogramCtrl.h"
#include "HistogramDataSeries.h"
#include "ListDrawing.h"
#include "ManualClock.h"
#include "ScriptedPrompts.h"
#include "TimeAxis.h"
#include "QtColors.h"

#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

std::vector<double> Xs(const CDataSeries& series)
{
    std::vector<double> xs;
    for (const QPointF& point : series.GetPoints()) xs.push_back(point.x());
    return xs;
}

// An axis that notes the labels it draws.
class CLabelAxis : public CAxis
{
public:
    mutable std::vector<std::string> labels;
    // Off by default, so labels formatted outside the drawing under test are not noted. Both
    // fields are mutable because FormatLabel is const.
    mutable bool drawing = false;

protected:
    std::string FormatLabel(double value) const override
    {
        std::string label = CAxis::FormatLabel(value);
        if (drawing) labels.push_back(label);
        return label;
    }
};

TEST(DataSeries, PointsKeepTheirOrderAndTheLimitDropsTheSmallestX)
{
    struct Case
    {
        double x;
        bool fromEnd;
        std::vector<double> expected;
    };
    // The flag chooses the end from which the place is searched, not the place itself: 3 lands
    // between 2 and 4 either way. The cases 0 and 9 cover a new first and a new last point.
    const Case cases[] = {{3, true, {1, 2, 3, 4}}, {0, true, {0, 1, 2, 4}}, {3, false, {1, 2, 3, 4}},
                          {9, false, {1, 2, 4, 9}}};
    for (const Case& c : cases) {
        CDataSeries series("s");
        for (const double x : {1.0, 2.0, 4.0}) series.AddPoint(x, 0);
        series.AddPoint(c.x, 0, c.fromEnd);
        EXPECT_EQ(Xs(series), c.expected) << c.x << " from end " << c.fromEnd;
        EXPECT_TRUE(series.IsChanged());
    }
    // Equal x keep their insertion order, whichever end the search starts from.
    CDataSeries ties("ties");
    // The order after all four calls is (1,0), (4,1), (4,2), (4,3): the third 4 goes behind its
    // equals although it was searched from the front. Index 4 is therefore one past the last
    // point, and it throws just as -1 does.
    for (const double y : {1.0, 2.0}) ties.AddPoint(4, y);
    ties.AddPoint(4, 3, false);
    ties.AddPoint(1, 0);
    EXPECT_EQ(ties.GetPoint(1).y(), 1);
    EXPECT_EQ(ties.GetPoint(3).y(), 3);
    EXPECT_THROW(ties.GetPoint(4), std::invalid_argument);
    EXPECT_THROW(ties.GetPoint(-1), std::invalid_argument);

    CHistogramTimeDataSeries limited("cpu", 1000);
    // The x values come in descending order, 1199 down to 0, from alternating ends. Once 1000
    // points are held, each further x is the smallest and is itself dropped, so 200 to 1199
    // remain.
    for (int i = 0; i < 1200; ++i) limited.AddPoint(1199 - i, i, i % 2 == 0);
    ASSERT_EQ(limited.GetLastIndex(), 999);
    EXPECT_EQ(limited.GetPoint(0).x(), 200);
    EXPECT_EQ(limited.GetPoint(999).x(), 1199);
    // Points put at the front are sorted in, then trimmed.
    limited.AddPoints({{5000, 0}, {100, 0}}, false);
    // The 1000 points plus 5000 and 100 make 1002, so the two smallest, 100 and 200, go and 201
    // becomes the first.
    EXPECT_EQ(limited.GetPoint(0).x(), 201);
    EXPECT_EQ(limited.GetPoint(999).x(), 5000);
}

TEST(Axis, LabelsStopBelowTheMaximumAndTheOriginFollowsTheRange)
{
    CLabelAxis axis;
    QImage image(1200, 100, QImage::Format_RGB32);
    QPainter dc(&image);
    // Set just before Draw, so the list holds one entry for each label that this one drawing
    // formats.
    axis.drawing = true;
    axis.Draw(dc, QRect(10, 0, 1100, 60));
    std::vector<std::string> expected;
    // Labels come every 5 units from 0 to 95. The one at 100, the range's maximum, is left out.
    for (int v = 0; v < 100; v += 5) expected.push_back(std::to_string(v));
    EXPECT_EQ(axis.labels, expected);

    struct Case
    {
        double origin, minimum, maximum, expected;
    };
    // An origin of 50 is raised to the minimum 60, lowered to the maximum 40, or kept when the new
    // range 0 to 200 contains it.
    const Case cases[] = {{50, 60, 80, 60}, {50, 0, 40, 40}, {50, 0, 200, 50}};
    for (const Case& c : cases) {
        CAxis moved;
        moved.SetOrigin(c.origin);
        EXPECT_TRUE(moved.SetRange(c.minimum, c.maximum));
        EXPECT_EQ(moved.GetOrigin(), c.expected) << c.minimum << ".." << c.maximum;
    }
    CAxis same;
    // The range 0 to 100 is the one a new axis already has, and SetRange returns false when
    // nothing changes.
    EXPECT_FALSE(same.SetRange(0, 100));
}

TEST(Axis, ScrollInformationOfAVerticalAxisAndItsInverse)
{
    CAxis vertical(true, -1.0);
    vertical.SetRange(0, 1000);
    // 300 pixels for 1000 units make the whole range 300 pixels long. With a page of 200 and the
    // origin at 0, the position is 300 - 200 = 100, because a vertical axis has its low values at
    // the bottom while scroll positions count from the top.
    vertical.SetScale(300, 1000);
    SCROLLINFO info;
    vertical.GetScrollInfo(info, 200);
    EXPECT_EQ(info.nMax, 300);
    EXPECT_EQ(info.nPos, 100);
    EXPECT_EQ(info.nPage, 200u);
    // Moves the origin away from 0, so that the 0 expected below can only come from ScrollTo. For
    // a vertical axis the argument is the position plus the page: 100 + 200 = 300 is the bottom of
    // the range, which is value 0.
    vertical.SetOrigin(500);
    EXPECT_TRUE(vertical.ScrollTo(100 + 200));
    EXPECT_EQ(vertical.GetOrigin(), 0);

    // A range too long for an int scrolls to INT_MAX; an origin of no number gives position 0.
    CAxis horizontal;
    // Converting a double outside the int range, or NaN, to int is undefined in C++, so both must
    // be caught before the conversion.
    horizontal.SetRange(0, 1e300);
    horizontal.SetOrigin(NAN);
    horizontal.GetScrollInfo(info, 100);
    EXPECT_EQ(info.nMax, INT_MAX);
    EXPECT_EQ(info.nPos, 0);
}

TEST(TimeAxis, StartsAtTheClocksSecondAndLabelsInLocalTime)
{
    CManualClock clock;
    // Labels are in local time. Fixing the zone makes the expected strings hold on every machine.
    setenv("TZ", "UTC", 1);
    tzset();
    clock.SetTime(1766444400);  // 2025-12-22 23:00:00
    // Built after SetTime, because the axis takes its origin from the clock when it is
    // constructed. Its default range is six minutes, from 23:00:00 to 23:06:00.
    CTimeAxis axis;
    EXPECT_EQ(FormatOleDate(axis.GetOrigin(), "%Y-%m-%d %H:%M:%S"), "2025-12-22 23:00:00");
    EXPECT_EQ(FormatOleDate(axis.GetMaximum(), "%H:%M:%S"), "23:06:00");
    // OLE dates count days, so one second is 1 / kSecondsPerDay, and it takes 10 pixels at the
    // default scale.
    EXPECT_NEAR(axis.ToPixels(1 / kSecondsPerDay), 10, 1e-9);
    // A value that is no date, NaN or far out of range, gives an empty string instead of a
    // failure.
    EXPECT_EQ(FormatOleDate(NAN, "%H"), "");
    EXPECT_EQ(FormatOleDate(1e300, "%H"), "");
}

class ChartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        chart.SetRect(QRect(0, 0, 400, 300));
        chart.SetRange(0, 100, CHART_X_AXIS | CHART_Y_AXIS);
        // At 4 pixels per unit across and 2.5 up, the range 0 to 100 takes 400 by 250 pixels.
        // Tests below rely on these numbers.
        chart.SetScale(4, 1, CHART_X_AXIS);
        chart.SetScale(2.5, 1, CHART_Y_AXIS);
    }
    // Draws the chart into a fresh image of the chart's size. Some tests drop the image and call
    // this only so that the plot rectangle and pixel positions are set before they read them.
    QImage Render()
    {
        QImage image(400, 300, QImage::Format_RGB32);
        QPainter dc(&image);
        chart.Draw(dc);
        return image;
    }

    // Declared before the chart, so it exists when the chart is built and outlives it.
    CManualClock clock;
    CChart chart;
    CDataSeries flat{"flat"};
    CDataSeries rising{"rising"};
};

TEST_F(ChartTest, APointsPixelCarriesItsSeriesColour)
{
    flat.AddPoint(20, 50);
    flat.AddPoint(60, 50);
    flat.SetColor(RGB(255, 0, 0));
    rising.AddPoint(10, 10);
    rising.AddPoint(30, 70);
    rising.SetColor(RGB(0, 0, 255));
    rising.SetMarker(MARKER_SQUARE);
    chart.AddSeries(&flat);
    chart.AddSeries(&rising);
    const QImage image = Render();
    // The point (40, 50) is no data point but lies on the line from 20 to 60, so it tests the
    // line. The point (30, 70) is the end of the second series and tests its square marker.
    // Neither pixel is touched by the other series.
    for (const auto& [series, point] : {std::pair{&flat, QPointF(40, 50)}, std::pair{&rising, QPointF(30, 70)}}) {
        const auto pixel = chart.ValueToPixel(point);
        ASSERT_TRUE(pixel);
        EXPECT_EQ(image.pixelColor(*pixel), ToQColor(series->GetColor())) << series->GetName();
    }
    // Values beyond the int range are not drawn and never turned into ints.
    EXPECT_FALSE(chart.ValueToPixel(QPointF(1e300, 0)));
    EXPECT_FALSE(chart.ValueToPixel(QPointF(0, NAN)));
    flat.AddPoint(1e300, 1e300);
    flat.AddPoint(NAN, 50);
    // The second Render has no expectation after it: the check is that drawing gets through points
    // of 1e300 and NaN.
    chart.SetRenderDirty();
    Render();
}

TEST_F(ChartTest, HitTestFindsTheLineWithinTenPixels)
{
    flat.AddPoint(0, 50);
    flat.AddPoint(100, 50);
    chart.AddSeries(&flat);
    Render();
    const int y = int(chart.YToPixel(50));
    // At x 40 the nearest data point is 160 pixels away, so a hit must come from the distance to
    // the line, not to a point.
    const int x = int(chart.XToPixel(40));
    for (const auto& [offset, hit] : {std::pair{9, true}, std::pair{10, false}, std::pair{-9, true}}) {
        // Starting values that no hit would give. A miss must leave both untouched.
        std::string name = "unchanged";
        int index = -1;
        EXPECT_EQ(chart.HitTest(QPoint(x, y + offset), name, index), hit) << offset;
        EXPECT_EQ(name, hit ? "flat" : "unchanged");
        EXPECT_EQ(index, hit ? 0 : -1);
    }
}

TEST_F(ChartTest, VisibleRangeTakesOnePointBeyondEachEdge)
{
    Render();
    chart.GetAxis(CHART_X_AXIS)->SetOrigin(50);  // the plot shows about 50 .. 50 + width / 4
    // The value at the plot's right edge. It depends on the plot's width, which label sizes
    // influence, so the cases are built from it rather than from fixed numbers.
    const double end = 50 + chart.GetAxis(CHART_X_AXIS)->ToValue(chart.GetPlotRect().width());
    struct Case
    {
        std::vector<double> xs;
        int first, last;
    };
    // In the first case only 60 and 70 are in view, at indices 2 and 3. One neighbour on each
    // side, 40 and end + 5, makes it 1 to 4, so the line can run on to both edges. Series wholly
    // left or right of the view give all their points here.
    const Case cases[] = {{{10, 40, 60, 70, end + 5, end + 10}, 1, 4},
                          {{10, 20, 30}, 0, 2},
                          {{60, 70}, 0, 1},
                          {{end + 1, end + 2}, 0, 1}};
    for (const Case& c : cases) {
        CDataSeries series("s");
        for (const double x : c.xs) series.AddPoint(x, 0);
        int first = -1;
        int last = -1;
        chart.GetVisibleRange(series, first, last);
        EXPECT_EQ(std::pair(first, last), std::pair(c.first, c.last)) << ::testing::PrintToString(c.xs);
    }
}

TEST_F(ChartTest, DefaultColoursRunThroughThePaletteThenAddSquares)
{
    // The chart keeps plain pointers, so the series live on the heap, where growth of the vector
    // does not move them.
    std::vector<std::unique_ptr<CDataSeries>> series;
    for (int i = 0; i < 27; ++i) {
        series.push_back(std::make_unique<CDataSeries>("s" + std::to_string(i)));
        chart.AddSeries(series.back().get());
    }
    chart.AssignDefaultColors();
    // The palette has 13 colours. Series 0 to 12 use it without a marker, series 13 starts it
    // again with squares, and after 2 * 13 = 26 series the marker is gone again.
    EXPECT_EQ(series[0]->GetColor(), RGB(255, 0, 0));
    EXPECT_EQ(series[12]->GetColor(), RGB(255, 0, 128));
    EXPECT_EQ(series[12]->GetMarker(), MARKER_NONE);
    EXPECT_EQ(series[13]->GetColor(), RGB(255, 0, 0));
    EXPECT_EQ(series[13]->GetMarker(), MARKER_SQUARE);
    EXPECT_EQ(series[26]->GetMarker(), MARKER_NONE);
    EXPECT_EQ(chart.FindSeries("s5"), series[5].get());
    EXPECT_EQ(chart.FindSeries("S5"), nullptr);
    // An index past the end is answered with null when removing, but with an exception when
    // reading.
    EXPECT_EQ(chart.RemoveSeries(27), nullptr);
    EXPECT_THROW(chart.GetSeries(27), std::invalid_argument);
}

TEST_F(ChartTest, WindowSizeShowsTheWholeRange)
{
    CChartCtrl window;
    // 100 units at 10 pixels give the 1000 in the expected width, and 100 units at 2.5 pixels give
    // the 250 in the height.
    chart.SetScale(10, 1, CHART_X_AXIS);
    QImage image(10, 10, QImage::Format_RGB32);
    QPainter dc(&image);
    // Label extents depend on the painter's font and frame and bar sizes on the style, so they are
    // asked for here instead of being written as numbers.
    const int labels = chart.GetAxis(CHART_Y_AXIS)->GetLabelExtent(dc);
    const int frame = window.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &window);
    const int bar = window.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &window);
    for (const bool bars : {false, true}) {
        int width = 0;
        int height = 0;
        chart.CalcWindowSize(dc, window, width, height, bars);
        EXPECT_EQ(width, 1000 + labels + 2 * frame + (bars ? bar : 0));
        EXPECT_EQ(height, 250 + chart.GetAxis(CHART_X_AXIS)->GetLabelExtent(dc) + 2 * frame + (bars ? bar : 0));
    }
}

// A chart that notes the series' pen styles each time it draws them.
class CStyleChart : public CChart
{
public:
    std::vector<int> styles;
    void DrawSeries(QPainter& dc) override
    {
        // Notes the styles before drawing, while any styles set for the page are still in place.
        // One drawing of six series adds six entries.
        for (int i = 0; i < GetSeriesCount(); ++i) styles.push_back(GetSeries(i)->GetPenStyle());
        CChart::DrawSeries(dc);
    }
};

TEST(ChartPrint, AGrayscalePageGetsFivePenStylesAndTheScreenKeepsItsOwn)
{
    CManualClock clock;
    CStyleChart chart;
    chart.SetRect(QRect(0, 0, 300, 200));
    std::vector<std::unique_ptr<CDataSeries>> series;
    for (int i = 0; i < 6; ++i) {
        series.push_back(std::make_unique<CDataSeries>("s" + std::to_string(i)));
        series.back()->SetPenStyle(PS_DOT);
        series.back()->AddPoint(0, i * 10);
        series.back()->AddPoint(100, i * 10);
        chart.AddSeries(series.back().get());
    }
    QTemporaryDir folder;
    // On a grey page the six series get the styles 0 to 4 in turn, PS_SOLID to PS_DASHDOTDOT, and
    // the sixth starts again at 0. A colour page keeps PS_DOT for all.
    for (const auto& [mode, printed] :
         {std::pair{QPrinter::GrayScale, std::vector<int>{0, 1, 2, 3, 4, 0}}, std::pair{QPrinter::Color, std::vector<int>(6, PS_DOT)}}) {
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(folder.filePath("chart.pdf"));
        printer.setColorMode(mode);
        chart.styles.clear();
        {
            // The inner block ends the painter, and with it the page, before the results are
            // checked.
            QPainter page(&printer);
            chart.Print(page);
        }
        EXPECT_EQ(chart.styles, printed);
        // Printing works with the page's own size and colours, so rectangle, background and pen
        // styles must be back afterwards. The drawing on an image below checks the pen styles.
        EXPECT_EQ(chart.GetRect(), QRect(0, 0, 300, 200));
        EXPECT_EQ(chart.GetBackground(), ToColorRef(GetSysColor(COLOR_WINDOW)));
        chart.styles.clear();
        QImage screen(300, 200, QImage::Format_RGB32);
        QPainter dc(&screen);
        chart.Draw(dc);
        EXPECT_EQ(chart.styles, std::vector<int>(6, PS_DOT));
    }
}

// A histogram window over two series of x 0 .. 99 with a callback that can add older points.
class ChartWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.Create(WS_CHILD | WS_VISIBLE, QRect(0, 0, 400, 300), nullptr, 1);
        window.SetAxisRange(0, 100, CHART_Y_AXIS);
        window.SetAxisScale(2, 1, CHART_Y_AXIS);
        // The x values 0 to 99 take 990 pixels in a window 400 wide, so a horizontal scroll bar is
        // needed. The series at 50 and 20 lie 60 pixels apart, too far for one tip to be near
        // both.
        window.SetAxisScale(10, 1, CHART_X_AXIS);
        for (int x = 0; x < 100; ++x) {
            cpu.AddPoint(x, 50);
            memory.AddPoint(x, 20);
        }
        window.AddSeries(&cpu);
        window.AddSeries(&memory);
        window.SetMoreDataCallback(
            [this](CChartCtrl*, void* page, int count, int direction) {
                EXPECT_EQ(page, this);
                EXPECT_EQ(count, -1);
                requests.push_back(direction);
                // The status is noted from inside the callback because it is hidden again once the
                // request is over.
                statusShown.push_back(window.GetStatusWindow().isVisible() &&
                                      window.GetStatusWindow().text() == "Retrieving more data...");
                // Direction 1 asks for older points and 0 for newer ones. False means that nothing
                // was added. The store is emptied below, so older points are supplied only once.
                if (direction != 1 || older.empty()) return false;
                cpu.AddPoints(older, false);
                older.clear();
                return true;
            },
            this);
        window.show();
        Paint();
    }
    // Paints directly into an image instead of waiting for a paint event. Tests call it after
    // adding points, before they read the scroll bar or the axes.
    void Paint()
    {
        QImage image(window.size(), QImage::Format_RGB32);
        QPainter dc(&image);
        window.PaintTo(dc);
    }
    QScrollBar& Bar() { return window.GetScrollBar(Qt::Horizontal); }

    CManualClock clock;
    CScriptedPrompts prompts;
    CHistogramCtrl window;
    CHistogramTimeDataSeries cpu{"CPU Usage", 0};
    CHistogramTimeDataSeries memory{"Memory Usage", 0};
    std::vector<QPointF> older;
    std::vector<int> requests;
    std::vector<bool> statusShown;
};

TEST_F(ChartWindowTest, ScrollingBackStopsFollowingAndTheEndsAskForData)
{
    ASSERT_TRUE(window.IsScrollBarShown(Qt::Horizontal));
    EXPECT_EQ(Bar().value(), Bar().maximum());
    EXPECT_TRUE(window.IsFollowingNewest());

    // One page back leaves the right end without reaching the left one, so following stops and no
    // data is asked for.
    window.OnScroll(Qt::Horizontal, SB_PAGELEFT);
    EXPECT_FALSE(window.IsFollowingNewest());
    const int kept = Bar().value();
    cpu.AddPoint(100, 50);
    Paint();
    EXPECT_EQ(Bar().value(), kept);

    // The left end shows the status while it asks for older data, and hides it after.
    for (int x = -50; x < 0; ++x) older.push_back(QPointF(x, 40));
    // Position 0 is the left end, which triggers the request. The 50 points must be in the store
    // before this call.
    window.OnScroll(Qt::Horizontal, SB_THUMBTRACK, 0);
    EXPECT_EQ(requests, std::vector<int>{1});
    EXPECT_EQ(statusShown, std::vector<bool>{true});
    EXPECT_FALSE(window.GetStatusWindow().isVisible());
    Paint();
    EXPECT_EQ(window.GetAxis(CHART_X_AXIS)->GetMinimum(), -50);

    // The right end asks for newer data and turns following on again, even though the callback has
    // none to give.
    window.OnScroll(Qt::Horizontal, SB_THUMBTRACK, Bar().maximum());
    EXPECT_EQ(requests, (std::vector<int>{1, 0}));
    EXPECT_TRUE(window.IsFollowingNewest());
    cpu.AddPoint(130, 50);
    Paint();
    EXPECT_EQ(Bar().value(), Bar().maximum());
    // The plot's right edge must show the newest x, 130. At 10 pixels per unit the tolerance of
    // 0.2 is two pixels.
    EXPECT_NEAR(window.GetAxis(CHART_X_AXIS)->GetOrigin() +
                    window.GetAxis(CHART_X_AXIS)->ToValue(window.GetChart().GetPlotRect().width()),
                130, 0.2);
}

TEST_F(ChartWindowTest, TipsShowTheNameNearALineAndStayInside)
{
    CChart& chart = window.GetChart();
    // In the middle the line crosses the whole plot, and neither end is touched, so no data is
    // requested.
    window.OnScroll(Qt::Horizontal, SB_THUMBTRACK, Bar().maximum() / 2);
    const QRect plot = chart.GetPlotRect();
    const int y = int(chart.YToPixel(50));
    window.ShowTip(QPoint(plot.left() + 40, y + 9));
    CPopupMessage& tip = window.GetTipWindow();
    EXPECT_TRUE(tip.isVisible());
    EXPECT_EQ(tip.text(), "CPU Usage");
    // The tip stands 20 pixels right of the pointer: 40 + 20 = 60.
    EXPECT_EQ(tip.x(), window.ClientRect().left() + plot.left() + 60);
    clock.Advance(1999);
    EXPECT_TRUE(tip.isVisible());
    // The tip lasts 2000 milliseconds: it is still there after 1999 and gone one later.
    clock.Advance(1);
    EXPECT_FALSE(tip.isVisible());

    window.ShowTip(QPoint(plot.left() + 40, y + 14));
    EXPECT_FALSE(tip.isVisible());

    // Five pixels from the right edge the tip would leave the plot, so it goes to the pointer's
    // left, by its own width plus 20.
    const QPoint nearEdge(RectRight(plot) - 5, y);
    window.ShowTip(nearEdge);
    ASSERT_TRUE(tip.isVisible());
    EXPECT_EQ(tip.x(), window.ClientRect().left() + nearEdge.x() - tip.width() - 20);

    // The hover of a resting pointer shows the tip once per position.
    tip.hide();
    window.OnMouseHover(QPoint(plot.left() + 40, y + 2));
    EXPECT_TRUE(tip.isVisible());
    tip.hide();
    window.OnMouseHover(QPoint(plot.left() + 40, y + 2));
    EXPECT_FALSE(tip.isVisible());
}

TEST_F(ChartWindowTest, GraphControlsRecolourAndZoom)
{
    CChartDlg dialog(window);
    QDialog& built = dialog.BuildTemplate();
    ExpectGolden("controls", "GraphControls.txt", DumpDialog(built));
    EXPECT_EQ(DialogItem<QComboBox>(built, IDC_CHART_SERIES)->currentText(), "CPU Usage");

    // The answer must be scripted before the click, because the colour prompt is answered during
    // it. The nullopt further down stands for a cancelled prompt, which leaves the colour alone.
    prompts.ExpectColor(RGB(1, 2, 3));
    DialogItem<QPushButton>(built, IDC_CHART_SET_COLOR)->click();
    EXPECT_EQ(cpu.GetColor(), RGB(1, 2, 3));
    prompts.ExpectColor(std::nullopt);
    DialogItem<QComboBox>(built, IDC_CHART_SERIES)->setCurrentIndex(1);
    const COLORREF before = memory.GetColor();
    DialogItem<QPushButton>(built, IDC_CHART_SET_COLOR)->click();
    EXPECT_EQ(memory.GetColor(), before);

    double pixels = 0;
    double units = 0;
    DialogItem<QPushButton>(built, IDC_CHART_ZOOM_IN)->click();
    window.GetAxis(CHART_X_AXIS)->GetScale(pixels, units);
    // Zooming in by 1.5 keeps the pixels and divides the units, and the label step of 5 shrinks
    // with them.
    EXPECT_DOUBLE_EQ(units, 1 / 1.5);
    EXPECT_DOUBLE_EQ(window.GetStep(CHART_X_AXIS), 5 / 1.5);

    // Zooming out until the data fits: with no older data the last step is undone.
    for (int click = 0; click < 4; ++click) DialogItem<QPushButton>(built, IDC_CHART_ZOOM_OUT)->click();
    window.GetAxis(CHART_X_AXIS)->GetScale(pixels, units);
    Paint();
    EXPECT_TRUE(window.IsScrollBarShown(Qt::Horizontal));
    EXPECT_DOUBLE_EQ(units, 2.25);
    EXPECT_EQ(requests, std::vector<int>{1});
    EXPECT_FALSE(window.GetStatusWindow().isVisible());
}

}  // namespace
