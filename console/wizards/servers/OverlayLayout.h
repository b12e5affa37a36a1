#pragma once
// A layout of camera overlays: their names and rectangles (fractions of the screen for the
// predefined grids, pixels for a custom layout), and the nine grids built once.
#include "FRect.h"

#include <cstddef>
#include <span>
#include <string>
#include <vector>

// Names are kept for the first 16 places even when fewer overlays are in use, so that they
// follow the overlays by position when the layout changes.
constexpr int kLayoutNamedPlaces = 16;

class COverlayLayout
{
public:
    int GetCount() const { return static_cast<int>(m_rects.size()); }
    CFRect GetRect(int index) const { return m_rects.at(static_cast<size_t>(index)); }
    // "Overlay_<index + 1>" for a place without a name.
    std::string GetName(int index) const;
    void SetName(int index, const std::string& name);
    void Add(const std::string& name, const CFRect& rect);
    void RemoveAt(int index);
    void Clear();
    // Names of this layout's places from another layout's, by position.
    void TakeNamesFrom(const COverlayLayout& other);
    // Every rectangle within 0.0001 of the other's.
    bool SameRects(const std::vector<CFRect>& rects) const;

private:
    std::vector<std::string> m_names;
    std::vector<CFRect> m_rects;
};

struct PredefinedLayout
{
    const char* name;
    int columns;
    int rows;
};

// "1x1" to "4x4", in the order of the layout list.
std::span<const PredefinedLayout> PredefinedLayouts();
// The grid's cells in row order, built once.
const std::vector<CFRect>& PredefinedRects(size_t layout);
