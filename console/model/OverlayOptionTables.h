#pragma once
// The overlay option tables (title size, border size, title position) with their lookups: the
// index of the first entry of a value, or -1.
#include <span>
#include <string>

struct OverlayOption
{
    const char* text;
    int value;
};

std::span<const OverlayOption> OverlayNameSizes();
std::span<const OverlayOption> OverlayBorderSizes();
std::span<const OverlayOption> OverlayNamePositions();

int FindOverlayNameSizeIndex(int value);
int FindOverlayBorderSizeIndex(int value);
int FindOverlayNamePositionIndex(int value);
// An index outside the table gives its first entry's value.
int GetOverlayNameSizeAt(int index);
int GetOverlayBorderSizeAt(int index);
int GetOverlayNamePositionAt(int index);
// The entry's text; a value the table lacks shows as the number itself.
std::string OverlayOptionText(std::span<const OverlayOption> table, int value);
