#pragma once
// The monitors' sizes and the usable pairs of the catalogue for them: where a pair places each
// monitor, the rectangle each screen covers, and which pair a stored layout is.
#include "RectEx.h"
#include "ScreenLayout.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A stored rectangle from its position and size; false when it leaves the 32-bit coordinates.
bool StoredRect(int64_t x, int64_t y, int64_t width, int64_t height, CRectEx& rect);

class CScreenLayoutGeometry
{
public:
    using Rects = std::array<CRectEx, kMaxMonitors>;

    // The size of a monitor (1-5) from its video mode; "FullScreen" is 999999 by 999999, larger
    // sizes are cut to that.
    void SetMonitorSize(int monitor, const std::string& videoMode);
    void SetMonitorSize(int monitor, int width, int height);

    CRectEx GetMonitorRect(int monitor, const CScreenLayout& layout) const;
    void GetMonitorRects(const CScreenLayout& layout, Rects& rects) const;
    // The rectangle of the screen's monitors; false when they do not fill it exactly.
    bool GetScreenRect(int screen, const CScreenLayout& layout, CRectEx& rect) const;
    // Constants that put the leftmost and topmost monitor edges at 0 for the current sizes.
    void AnchorAtOrigin(CScreenLayout& layout) const;
    bool IsLayoutUsable(const CScreenLayout& layout) const;
    // The usable pairs of the catalogue for the monitor count (none outside 2-5).
    void BuildLayouts(int monitorCount);
    static bool RectsEqual(const Rects& first, const Rects& second, int count);

    // The first pair of the count whose monitors stand on the stored rectangles, or -1.
    int RecognizeArrangement(int monitorCount, const Rects& stored) const;
    // The first pair of the arrangement of the matched pair whose screens hold the monitors the
    // stored screen rectangles do, or -1.
    int RecognizeGrouping(int matched, int screenCount, const Rects& screens) const;

    CScreenLayoutArray m_layouts;
    std::array<int, kMaxMonitors> m_width{};
    std::array<int, kMaxMonitors> m_height{};
};
