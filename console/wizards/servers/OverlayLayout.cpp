/*
 * Keeps overlay names and rectangles in two lists matched by position, and builds the predefined
 * grids. The name list may be longer or shorter than the rectangle list, and the rectangle list
 * alone decides the count. Switching layouts can therefore carry names over through TakeNamesFrom
 * while the rectangles change.
 */
#include "OverlayLayout.h"

#include <array>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The position in this table is the index PredefinedRects takes; names read columns by rows.
const PredefinedLayout kLayouts[] = {{"1x1", 1, 1}, {"1x2", 1, 2}, {"2x1", 2, 1}, {"2x2", 2, 2}, {"3x2", 3, 2},
                                     {"4x2", 4, 2}, {"3x3", 3, 3}, {"4x3", 4, 3}, {"4x4", 4, 4}};

// Cells are fractions, row by row: "2x1" gives (0, 0, 0.5, 1) and then (0.5, 0, 1, 1).
std::vector<CFRect> Grid(const PredefinedLayout& layout)
{
    std::vector<CFRect> cells;
    for (int row = 0; row < layout.rows; ++row)
        for (int column = 0; column < layout.columns; ++column)
            cells.emplace_back(double(column) / layout.columns, double(row) / layout.rows,
                               double(column + 1) / layout.columns, double(row + 1) / layout.rows);
    return cells;
}

} // namespace

std::span<const PredefinedLayout> PredefinedLayouts() { return kLayouts; }

const std::vector<CFRect>& PredefinedRects(size_t layout)
{
    static const auto grids = [] {
        std::array<std::vector<CFRect>, std::size(kLayouts)> all;
        for (size_t index = 0; index < all.size(); ++index) all[index] = Grid(kLayouts[index]);
        return all;
    }();
    // The grids live until the program ends, so the reference stays valid; an index past the table
    // throws.
    return grids.at(layout);
}

std::string COverlayLayout::GetName(int index) const
{
    if (index >= 0 && static_cast<size_t>(index) < m_names.size())
        return m_names[static_cast<size_t>(index)];
    return "Overlay_" + std::to_string(index + 1);
}

void COverlayLayout::SetName(int index, const std::string& name)
{
    if (index < 0) return;
    if (m_names.size() <= static_cast<size_t>(index)) m_names.resize(static_cast<size_t>(index) + 1);
    m_names[static_cast<size_t>(index)] = name;
}

void COverlayLayout::Add(const std::string& name, const CFRect& rect)
{
    // The name goes first, while GetCount is still the new rectangle's index; after push_back it
    // would land one place too far.
    SetName(GetCount(), name);
    m_rects.push_back(rect);
}

void COverlayLayout::RemoveAt(int index)
{
    if (index < 0 || index >= GetCount()) return;
    m_rects.erase(m_rects.begin() + index);
    if (static_cast<size_t>(index) < m_names.size()) m_names.erase(m_names.begin() + index);
}

void COverlayLayout::Clear()
{
    m_rects.clear();
    m_names.clear();
}

void COverlayLayout::TakeNamesFrom(const COverlayLayout& other)
{
    // At least 16 places are filled. Taking from a layout of two overlays, the third place becomes
    // "Overlay_3", whatever it was called before.
    const int places = std::max(kLayoutNamedPlaces, GetCount());
    std::vector<std::string> names;
    for (int index = 0; index < places; ++index)
        names.push_back(index < other.GetCount() ? other.GetName(index) : "Overlay_" + std::to_string(index + 1));
    m_names = std::move(names);
}

bool COverlayLayout::SameRects(const std::vector<CFRect>& rects) const
{
    if (rects.size() != m_rects.size()) return false;
    const auto close = [](double a, double b) { return std::fabs(a - b) <= 0.0001; };
    for (size_t index = 0; index < rects.size(); ++index) {
        const CFRect& a = rects[index];
        const CFRect& b = m_rects[index];
        if (!close(a.left, b.left) || !close(a.top, b.top) || !close(a.right, b.right) || !close(a.bottom, b.bottom))
            return false;
    }
    return true;
}
