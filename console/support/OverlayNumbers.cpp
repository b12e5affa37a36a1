/*
 * Turns stored overlay texts into finite numbers and rectangles; a text such as "12px" reads as 12
 * by its leading number, "abc" as 0.
 */
#include "OverlayNumbers.h"

#include "OverlayConfig.h"

#include <climits>
#include <cmath>
#include <cstdlib>

double StoredOverlayNumber(const std::string& text)
{
    const double value = std::strtod(text.c_str(), nullptr);
    return std::isfinite(value) ? value : 0.0;
}

int CutToInt(double value)
{
    // Casting a double outside the int range is undefined, so it is caught first. The bounds lie
    // one beyond the range because the cast truncates: 2147483647.9 still gives INT_MAX.
    if (!std::isfinite(value) || value >= static_cast<double>(INT_MAX) + 1.0 || value <= static_cast<double>(INT_MIN) - 1.0)
        return 0;
    return static_cast<int>(value);
}

CFRect StoredOverlayRect(const COverlayConfig& overlays, int64_t overlayId)
{
    const double left = StoredOverlayNumber(overlays.GetAttribute(overlayId, "Left"));
    const double top = StoredOverlayNumber(overlays.GetAttribute(overlayId, "Top"));
    return CFRect(left, top, left + StoredOverlayNumber(overlays.GetAttribute(overlayId, "Width")),
                  top + StoredOverlayNumber(overlays.GetAttribute(overlayId, "Height")));
}

CFRect InPixels(const CFRect& fractions, double width, double height)
{
    return CFRect(fractions.left * width, fractions.top * height, fractions.right * width, fractions.bottom * height);
}
