#pragma once
// The built-in catalogue of monitor arrangements and the screen groupings offered for each, in
// the order the layouts are built.
#include "ScreenLayout.h"

#include <string>
#include <utility>
#include <vector>

struct ScreenArrangement
{
    int id;
    int monitors;
    // Each monitor's (x, y) as sums of sizes, monitors separated by ";": "0,0; w1,0".
    const char* positions;
    // Placed so that the leftmost and topmost edges are at 0 for the sizes of the moment.
    bool anchored;
    // Grouping picture and its screens, monitor numbers per screen separated by "/": "12/3".
    std::vector<std::pair<int, const char*>> groupings;
};

const std::vector<ScreenArrangement>& ScreenLayoutCatalogue();
// The arrangement pictures of a monitor count in the order the layout page offers them.
std::vector<int> ArrangementPictures(int monitors);
// Replaces the layout's placement by the arrangement's terms (anchoring is the caller's).
void SetArrangementPlacement(CScreenLayout& layout, const ScreenArrangement& arrangement);
// The masks of a grouping's screens ("12/3" gives 3, 4), at most five.
std::vector<uint32_t> GroupingMasks(const std::string& grouping);
