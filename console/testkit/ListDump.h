#pragma once
// Golden text dumps of the console's lists: headings, then each item's cells (text, image) with,
// for extended lists, each cell's bold flag, format and text and background colours.
#include <string>

class CListCtrl;

std::string DumpList(const CListCtrl& list);
