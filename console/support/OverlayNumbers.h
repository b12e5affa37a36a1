#pragma once
// Overlay geometry as stored: texts from the server, read as numbers that are always usable.
#include "FRect.h"

#include <string>

class COverlayConfig;

// A text that is no finite number reads as 0.
double StoredOverlayNumber(const std::string& text);
// A value that is no finite number or lies outside the int range counts as 0.
int CutToInt(double value);
// (Left, Top, Left + Width, Top + Height) of the overlay.
CFRect StoredOverlayRect(const COverlayConfig& overlays, int64_t overlayId);
// A rectangle in fractions of the target as pixels of a target of that size.
CFRect InPixels(const CFRect& fractions, double width, double height);
