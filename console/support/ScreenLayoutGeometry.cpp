/*
 * Works out where monitors of given sizes stand under a layout and which catalogue layouts are
 * usable for them. The sizes have to be set first: BuildLayouts reads them while it anchors and
 * tests each arrangement, and keeps the usable pairs in m_layouts. The two Recognize methods then
 * look up a stored layout by its rectangles, first the arrangement and then the screens. Both
 * answer with an index into m_layouts, which holds only until the next BuildLayouts.
 */
#include "ScreenLayoutGeometry.h"

#include "ScreenLayoutCatalogue.h"
#include "StringEx.h"
#include "VideoMode.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int kFullScreen = 999999;
constexpr int kMaxScreenWidth = 4096;
constexpr int kMaxScreenHeight = 2048;

bool Intersect(const CRectEx& a, const CRectEx& b)
{
    // The strict comparison lets rectangles share an edge: 0 to 1920 and 1920 to 3840 do not
    // intersect. A rectangle of no width or height intersects nothing.
    return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

int64_t Area(const CRectEx& r) { return int64_t(r.right - r.left) * (r.bottom - r.top); }

}  // namespace

bool StoredRect(int64_t x, int64_t y, int64_t width, int64_t height, CRectEx& rect)
{
    const auto fits = [](int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; };
    // A size this far out leaves the coordinates whatever the position; the sums cannot overflow.
    const auto sized = [](int64_t size) { return size >= -(int64_t(1) << 33) && size <= int64_t(1) << 33; };
    // From x = -2147483648 a width of 4294967295 still ends at 2147483647 and passes, so sizes
    // beyond 32 bits cannot be refused here outright. On failure rect is left untouched.
    if (!fits(x) || !fits(y) || !sized(width) || !sized(height)) return false;
    const int64_t right = x + width, bottom = y + height;
    if (!fits(right) || !fits(bottom)) return false;
    rect = CRectEx(int(x), int(y), int(right), int(bottom));
    return true;
}

void CScreenLayoutGeometry::SetMonitorSize(int monitor, const std::string& videoMode)
{
    // Only the first ten characters count, so text after "FullScreen" is ignored.
    if (EqualNoCase(videoMode.substr(0, 10), "FullScreen")) {
        SetMonitorSize(monitor, kFullScreen, kFullScreen);
        return;
    }
    unsigned width = 0, height = 0;
    CVideoMode::ParseSize(videoMode, width, height);
    // The cut is made while the values are still unsigned. Converted first, 4294967295 would
    // become -1 and be clamped to 0 instead of 999999.
    SetMonitorSize(monitor, int(std::min<unsigned>(width, kFullScreen)), int(std::min<unsigned>(height, kFullScreen)));
}

void CScreenLayoutGeometry::SetMonitorSize(int monitor, int width, int height)
{
    // A monitor number out of range is ignored. The layouts already built are not tested again
    // after a size changes.
    if (monitor < 1 || monitor > kMaxMonitors) return;
    m_width[size_t(monitor - 1)] = std::clamp(width, 0, kFullScreen);
    m_height[size_t(monitor - 1)] = std::clamp(height, 0, kFullScreen);
}

// A position is a constant plus a multiple of each monitor's size: term 0 is the constant and term
// i the factor for monitor i. With monitor 1 at 1920 wide and a factor of 1 for it, monitor 2
// starts at x = 1920, and its own width of 1280 puts its right edge at 3200.
CRectEx CScreenLayoutGeometry::GetMonitorRect(int monitor, const CScreenLayout& layout) const
{
    if (monitor < 1 || monitor > kMaxMonitors) return {};
    CScreenLayout::Terms xTerms, yTerms;
    layout.GetPlacement(monitor, xTerms, yTerms);
    // Sizes are at most 999999 and the catalogue's factors small, so 64 bits hold every sum.
    int64_t x = xTerms[0], y = yTerms[0];
    const int count = std::clamp(layout.GetMonitorCount(), 0, kMaxMonitors);
    for (int i = 1; i <= count; ++i) {
        x += int64_t(xTerms[size_t(i)]) * m_width[size_t(i - 1)];
        y += int64_t(yTerms[size_t(i)]) * m_height[size_t(i - 1)];
    }
    const int64_t right = x + m_width[size_t(monitor - 1)], bottom = y + m_height[size_t(monitor - 1)];
    // Sizes are never negative, so the low limit needs testing only on x and y and the high one
    // only on right and bottom. A monitor outside the 32-bit range gets the empty rectangle.
    if (std::min({x, y}) < INT32_MIN || std::max({right, bottom}) > INT32_MAX) return {};
    return {int(x), int(y), int(right), int(bottom)};
}

void CScreenLayoutGeometry::GetMonitorRects(const CScreenLayout& layout, Rects& rects) const
{
    rects = {};
    const int count = std::clamp(layout.GetMonitorCount(), 0, kMaxMonitors);
    for (int monitor = 1; monitor <= count; ++monitor) rects[size_t(monitor - 1)] = GetMonitorRect(monitor, layout);
}

// Adds up the members' areas and compares the sum with their bounding rectangle, which proves an
// exact fill only because overlaps are refused first. Two 1920 by 1080 monitors side by side cover
// 4147200, the same as 3840 by 1080. Meeting at a corner they cover as much, but the bounding
// rectangle has 8294400.
bool CScreenLayoutGeometry::GetScreenRect(int screen, const CScreenLayout& layout, CRectEx& rect) const
{
    rect = {};
    const uint32_t mask = layout.GetScreenMonitors(screen);
    std::vector<CRectEx> members;
    for (int monitor = 1; monitor <= kMaxMonitors; ++monitor)
        if (mask & (1u << (monitor - 1))) members.push_back(GetMonitorRect(monitor, layout));
    // A screen without monitors counts as filled and keeps the empty rectangle.
    if (members.empty()) return true;
    rect = members.front();
    int64_t covered = 0;
    for (size_t i = 0; i < members.size(); ++i) {
        rect = UnionOf(rect, members[i]);
        covered += Area(members[i]);
        for (size_t j = 0; j < i; ++j)
            if (Intersect(members[i], members[j])) return false;
    }
    // Monitors that only meet at a corner, or leave a gap, form no rectangle.
    return covered == Area(rect);
}

void CScreenLayoutGeometry::AnchorAtOrigin(CScreenLayout& layout) const
{
    // The minimum over all monitors must be known before any constant changes, hence two loops. A
    // leftmost edge at -1280 gives each monitor the constant 1280.
    int left = 9999999, top = 9999999;
    const int count = std::clamp(layout.GetMonitorCount(), 0, kMaxMonitors);
    for (int monitor = 1; monitor <= count; ++monitor) {
        const CRectEx rect = GetMonitorRect(monitor, layout);
        left = std::min(left, rect.left);
        top = std::min(top, rect.top);
    }
    for (int monitor = 1; monitor <= count; ++monitor) {
        layout.SetPlacementTerm(monitor, 0, -left, -top);
    }
}

bool CScreenLayoutGeometry::IsLayoutUsable(const CScreenLayout& layout) const
{
    // Compares monitors with neighbouring numbers, whichever screens they are on; GetScreenRect
    // compares every pair within one screen.
    const int count = std::clamp(layout.GetMonitorCount(), 0, kMaxMonitors);
    for (int monitor = 1; monitor < count; ++monitor)
        if (Intersect(GetMonitorRect(monitor, layout), GetMonitorRect(monitor + 1, layout))) return false;
    for (int screen = 1; screen <= std::min(layout.GetScreenCount(), kMaxMonitors); ++screen) {
        CRectEx rect;
        if (!GetScreenRect(screen, layout, rect)) return false;
        // Both limits are inclusive. Two 1920 by 1080 monitors fit side by side at 3840 but not
        // stacked, as 2160 exceeds 2048. A screen with a "FullScreen" monitor always fails here or
        // earlier.
        if (rect.right - rect.left > kMaxScreenWidth || rect.bottom - rect.top > kMaxScreenHeight) return false;
        const uint32_t mask = layout.GetScreenMonitors(screen);
        int first = 0;
        for (int monitor = 1; monitor <= kMaxMonitors; ++monitor) {
            if (!(mask & (1u << (monitor - 1)))) continue;
            if (first == 0) first = monitor;
            // All monitors of a screen must have the size of its lowest-numbered one.
            if (m_width[size_t(monitor - 1)] != m_width[size_t(first - 1)] ||
                m_height[size_t(monitor - 1)] != m_height[size_t(first - 1)])
                return false;
        }
    }
    return true;
}

// Keeps one entry for each usable pair of arrangement and grouping, in catalogue order, so the
// Recognize methods find the earliest match.
void CScreenLayoutGeometry::BuildLayouts(int monitorCount)
{
    m_layouts.clear();
    CScreenLayout scratch;
    for (const ScreenArrangement& arrangement : ScreenLayoutCatalogue()) {
        if (arrangement.monitors != monitorCount) continue;
        SetArrangementPlacement(scratch, arrangement);
        // The monitor count has to be set before AnchorAtOrigin, which loops up to it. The
        // grouping is filled in below, as one anchoring serves all groupings of the arrangement.
        scratch.Init(arrangement.id, -1, arrangement.monitors, 0);
        if (arrangement.anchored) AnchorAtOrigin(scratch);
        for (const auto& [id, grouping] : arrangement.groupings) {
            const std::vector<uint32_t> masks = GroupingMasks(grouping);
            scratch.Init(arrangement.id, id, arrangement.monitors, int(masks.size()));
            // The scratch layout is reused, so screens past the grouping's last are cleared to 0;
            // otherwise masks of the grouping before would remain.
            for (int screen = 1; screen <= kMaxMonitors; ++screen)
                scratch.SetScreenMonitors(screen, size_t(screen) <= masks.size() ? masks[size_t(screen - 1)] : 0);
            if (IsLayoutUsable(scratch)) m_layouts.push_back(scratch);
        }
    }
}

bool CScreenLayoutGeometry::RectsEqual(const Rects& first, const Rects& second, int count)
{
    for (int i = 0; i < std::clamp(count, 0, kMaxMonitors); ++i)
        if (!(first[size_t(i)] == second[size_t(i)])) return false;
    return true;
}

int CScreenLayoutGeometry::RecognizeArrangement(int monitorCount, const Rects& stored) const
{
    for (size_t index = 0; index < m_layouts.size(); ++index) {
        const CScreenLayout& layout = m_layouts[index];
        if (layout.GetMonitorCount() != monitorCount) continue;
        Rects placed;
        GetMonitorRects(layout, placed);
        // Entries of one arrangement differ only in their grouping and place the monitors alike,
        // so this settles the arrangement and RecognizeGrouping has to find the screens.
        if (RectsEqual(placed, stored, monitorCount)) return int(index);
    }
    return -1;
}

int CScreenLayoutGeometry::RecognizeGrouping(int matched, int screenCount, const Rects& screens) const
{
    // Accepts the -1 of a failed RecognizeArrangement and passes it on.
    if (matched < 0 || size_t(matched) >= m_layouts.size()) return -1;
    const CScreenLayout& pair = m_layouts[size_t(matched)];
    CScreenLayout scratch;
    scratch.Init(-1, -1, pair.GetMonitorCount(), screenCount);
    for (int screen = 1; screen <= std::min(screenCount, kMaxMonitors); ++screen) {
        CRectEx rect = screens[size_t(screen - 1)];
        uint32_t mask = 0;
        // Rebuilds the grouping from geometry: a stored screen rectangle that contains monitors 1
        // and 3 gives the mask 1 | 4 = 5.
        for (int monitor = 1; monitor <= std::clamp(pair.GetMonitorCount(), 0, kMaxMonitors); ++monitor)
            if (rect.Contains(GetMonitorRect(monitor, pair))) mask |= 1u << (monitor - 1);
        scratch.SetScreenMonitors(screen, mask);
    }
    for (size_t index = 0; index < m_layouts.size(); ++index)
        if (m_layouts[index].GetMonitorLayoutId() == pair.GetMonitorLayoutId() && m_layouts[index].IsSameGrouping(scratch))
            return int(index);
    return -1;
}
