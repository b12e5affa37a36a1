/*
 * Checks which screen layouts are offered for given monitor sizes and how rectangles are matched
 * back to them. The fixture holds one CScreenLayoutGeometry. Most tests set monitor sizes and then
 * call Offered(), which rebuilds m_layouts; pair lookups and matching work on that last build, so
 * a change of size needs another build first. The anchoring test places catalogue entries
 * directly, while the text and StoredRect tests need no built layouts.
 */
#include "ScreenLayoutCatalogue.h"
#include "ScreenLayoutGeometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <set>

namespace {

struct ScreenLayoutTest : testing::Test
{
    // Monitors are numbered from 1 in list order; monitors beyond the list keep the size they had.
    void Sizes(std::initializer_list<std::pair<int, int>> sizes)
    {
        int monitor = 1;
        for (const auto& [width, height] : sizes) geometry.SetMonitorSize(monitor++, width, height);
    }
    void AllMonitors(int width, int height)
    {
        for (int monitor = 1; monitor <= kMaxMonitors; ++monitor) geometry.SetMonitorSize(monitor, width, height);
    }
    // Rebuilds m_layouts as a side effect, which Pair() and the Recognize calls depend on. The
    // returned set hides repeated ids, so a test that cares about the number of entries must look
    // at m_layouts itself.
    std::set<int> Offered(int monitors)
    {
        geometry.BuildLayouts(monitors);
        std::set<int> ids;
        for (const CScreenLayout& layout : geometry.m_layouts) ids.insert(layout.GetScreenLayoutId());
        return ids;
    }
    // Looks in the layouts of the last build, so Offered() must have run for a monitor count that
    // contains this grouping.
    const CScreenLayout& Pair(int groupingId) const
    {
        return geometry.m_layouts.at(size_t(geometry.m_layouts.FindScreenLayout(groupingId)));
    }
    CScreenLayoutGeometry geometry;
};

TEST_F(ScreenLayoutTest, EqualMonitorsOfferEveryPairButScreensOverTheSizeLimits)
{
    AllMonitors(1024, 768);
    // These ids exist in the catalogue but exceed a size limit even with equal monitors. 471, for
    // example, stacks three rows, here 3 * 768 = 2304 high.
    const std::set<int> tooLarge = {471, 485, 486, 487, 576};
    for (int monitors = 2; monitors <= 5; ++monitors) {
        std::set<int> expected;
        for (const ScreenArrangement& arrangement : ScreenLayoutCatalogue())
            if (arrangement.monitors == monitors)
                for (const auto& [id, grouping] : arrangement.groupings)
                    if (!tooLarge.count(id)) expected.insert(id);
        EXPECT_EQ(Offered(monitors), expected) << monitors;
    }
    // Four monitors of 1024 side by side give 4 * 1024 = 4096, which is still accepted, so the
    // width limit is inclusive. This call also leaves the four-monitor build in m_layouts for the
    // size check that follows.
    EXPECT_EQ(Offered(4).count(479), 1u) << "exactly 4096 wide";
    EXPECT_EQ(geometry.m_layouts.size(), 55u) << "611 and 613 both stay";
    // Layouts exist for two to five monitors; other counts, negative ones included, give an empty
    // list and no error.
    for (int count : {0, 1, 6, -3}) EXPECT_TRUE(Offered(count).empty()) << count;
}

TEST_F(ScreenLayoutTest, UnequalSizesDropGroupingsThatJoinThemAndTallScreens)
{
    // Sizes differ in both directions, so a screen joining the two monitors would not be a full
    // rectangle. 460 and 461 are what remains.
    Sizes({{1024, 768}, {1280, 1024}});
    EXPECT_EQ(Offered(2), (std::set<int>{460, 461}));
    AllMonitors(1920, 1080);
    EXPECT_EQ(Offered(3).count(471), 0u) << "three stacked rows are 3240 high";
    AllMonitors(1024, 768);
    // A text with no width and height in it sets the width to 999999. That exceeds the size
    // limits, so nothing is offered for a monitor of unknown size.
    geometry.SetMonitorSize(1, "FullScreen 16M Colors");
    EXPECT_EQ(geometry.m_width[0], 999999);
    EXPECT_TRUE(Offered(2).empty());
    // Both numbers are 2^32 - 1 and are cut to 999999. Five such monitors add up to 4,999,995, far
    // below the limit of a 32-bit int.
    geometry.SetMonitorSize(1, "4294967295x4294967295 60Hz 16M Colors");
    EXPECT_EQ(geometry.m_width[0], 999999) << "sizes are cut, so no sum overflows";
}

TEST_F(ScreenLayoutTest, MendedPairsCarryTheScreensTheirPicturesShow)
{
    AllMonitors(1024, 768);
    Offered(4);
    const struct
    {
        // In a mask, bit n - 1 stands for monitor n: 10 is 2 + 8, monitors 2 and 4. Both cases use
        // each of the four monitors once, since their masks add up to 15.
        int id;
        std::vector<uint32_t> masks;
    } cases[] = {{527, {1, 10, 4}}, {549, {3, 4, 8}}};
    for (const auto& c : cases) {
        const CScreenLayout& pair = Pair(c.id);
        ASSERT_EQ(pair.GetScreenCount(), int(c.masks.size())) << c.id;
        for (size_t screen = 0; screen < c.masks.size(); ++screen)
            EXPECT_EQ(pair.GetScreenMonitors(int(screen + 1)), c.masks[screen]) << c.id;
        // Screen numbers start at 1, unlike the index into the masks. A rectangle is found only if
        // the screen's monitors fill one.
        for (int screen = 1; screen <= pair.GetScreenCount(); ++screen) {
            CRectEx rect;
            EXPECT_TRUE(geometry.GetScreenRect(screen, pair, rect)) << c.id << " screen " << screen;
        }
    }
    // Monitors that only meet at a corner form no screen.
    CScreenLayout corner = Pair(549);
    // Mask 5 is 1 + 4, monitors 1 and 3. The change is made on a copy, so the built layouts stay
    // as they are.
    corner.SetScreenMonitors(1, 5);
    CRectEx rect;
    EXPECT_FALSE(geometry.GetScreenRect(1, corner, rect));
    EXPECT_FALSE(geometry.IsLayoutUsable(corner));
}

TEST_F(ScreenLayoutTest, AStoredSquareIsTheFirstPairOfItsArrangement)
{
    AllMonitors(1024, 768);
    Offered(4);
    // Monitors 1 and 2 form the upper row, 3 and 4 the lower one; the position in the list is the
    // monitor number less one.
    const CScreenLayoutGeometry::Rects square = {CRectEx(0, 0, 1024, 768), CRectEx(1024, 0, 2048, 768),
                                                 CRectEx(0, 768, 1024, 1536), CRectEx(1024, 768, 2048, 1536)};
    // The result is an index into m_layouts, not a layout id, and is passed on as such to
    // RecognizeGrouping. The assertion keeps a -1 from being used as an index.
    const int matched = geometry.RecognizeArrangement(4, square);
    ASSERT_GE(matched, 0);
    EXPECT_EQ(geometry.m_layouts[size_t(matched)].GetScreenLayoutId(), 462);
    // Screens 12 and 34 of the square are the grouping 455 of the second placement.
    const CScreenLayoutGeometry::Rects screens = {CRectEx(0, 0, 2048, 768), CRectEx(0, 768, 2048, 1536)};
    const int grouping = geometry.RecognizeGrouping(matched, 2, screens);
    ASSERT_GE(grouping, 0);
    EXPECT_EQ(geometry.m_layouts[size_t(grouping)].GetScreenLayoutId(), 455);
    EXPECT_EQ(geometry.RecognizeGrouping(matched, 7, screens), -1) << "a screen count beyond five";
    // An arrangement that was not recognized can be passed straight on: -1 in gives -1 out.
    EXPECT_EQ(geometry.RecognizeGrouping(-1, 2, screens), -1);
    // The same positions with other sizes are no stored layout.
    AllMonitors(1280, 1024);
    // The build must be repeated for the new sizes to count. The second monitor of the square
    // would now have to start at x = 1280, but the rectangles still have it at 1024.
    Offered(4);
    EXPECT_EQ(geometry.RecognizeArrangement(4, square), -1);
}

TEST_F(ScreenLayoutTest, AnchoredArrangementsStartAtTheOrigin)
{
    // Five different sizes make an offset taken from a monitor other than the right one show up as
    // a nonzero edge.
    Sizes({{1280, 1024}, {1024, 768}, {800, 600}, {1600, 1200}, {640, 480}});
    for (const ScreenArrangement& arrangement : ScreenLayoutCatalogue()) {
        if (!arrangement.anchored) continue;
        CScreenLayout layout;
        SetArrangementPlacement(layout, arrangement);
        layout.Init(arrangement.id, -1, arrangement.monitors, 0);
        geometry.AnchorAtOrigin(layout);
        CScreenLayoutGeometry::Rects rects;
        geometry.GetMonitorRects(layout, rects);
        // The smallest left and top edges may belong to different monitors, so both are searched
        // separately. Zero means that nothing lies at negative coordinates and no gap is left
        // before the first monitor.
        int left = rects[0].left, top = rects[0].top;
        for (int i = 1; i < arrangement.monitors; ++i) {
            left = std::min(left, rects[size_t(i)].left);
            top = std::min(top, rects[size_t(i)].top);
        }
        EXPECT_EQ(left, 0) << arrangement.id;
        EXPECT_EQ(top, 0) << arrangement.id;
    }
}

TEST_F(ScreenLayoutTest, GroupingTextsAndPlacementTerms)
{
    // Digits between slashes share a screen: "12" gives 1 + 2 = 3 and "3" gives 4. A sixth part is
    // dropped.
    EXPECT_EQ(GroupingMasks("12/3"), (std::vector<uint32_t>{3, 4}));
    EXPECT_EQ(GroupingMasks("1/2/3/4/5/6"), (std::vector<uint32_t>{1, 2, 4, 8, 16})) << "at most five screens";
    CScreenLayout layout;
    // Semicolons separate the monitors and a comma separates x from y. Slot n of the terms holds
    // the factor of monitor n's width or height, so "-w1-w2" puts -1 in slots 1 and 2.
    SetArrangementPlacement(layout, {570, 5, "-w1-w2,0; -w2,0; 0,0; -w4,-h4; 0,-h5", true, {}});
    CScreenLayout::Terms x, y;
    layout.GetPlacement(1, x, y);
    EXPECT_EQ(x, (CScreenLayout::Terms{0, -1, -1, 0, 0, 0}));
    layout.GetPlacement(4, x, y);
    EXPECT_EQ(y, (CScreenLayout::Terms{0, 0, 0, 0, -1, 0}));
}

TEST(StoredRectTest, ValuesOutsideTheCoordinatesGiveNoRectangle)
{
    constexpr int64_t kMax = INT64_MAX, kMin = INT64_MIN;
    const struct
    {
        // Edges must fit in 32 bits: INT32_MAX with width 0 passes, with width 1 it ends one too
        // far. Other rows would overflow even the 64-bit sum, and a width of 2^32 would become 0
        // if it were cut to an int before the check.
        int64_t x, y, width, height;
        bool stored;
    } cases[] = {{-10, 20, 30, 40, true},        {INT32_MAX, 0, 0, 0, true},  {INT32_MAX, 0, 1, 0, false},
                 {0, INT32_MIN, 0, -1, false},    {kMax, 0, 1, 0, false},      {0, 0, kMax, 0, false},
                 {INT32_MIN, 0, kMax, 0, false},  {0, kMin, 0, kMin, false},   {0, 0, int64_t(1) << 32, 0, false}};
    for (const auto& c : cases) {
        CRectEx rect(1, 2, 3, 4);
        EXPECT_EQ(StoredRect(c.x, c.y, c.width, c.height, rect), c.stored) << c.x << "," << c.y << "," << c.width << "," << c.height;
        // The sums are formed only for accepted rows, because in some refused ones they would
        // overflow int64_t. The first row gives the edges -10, 20, 20 and 60.
        if (c.stored) {
            EXPECT_TRUE(rect == CRectEx(int(c.x), int(c.y), int(c.x + c.width), int(c.y + c.height)));
        }
    }
}

}  // namespace
