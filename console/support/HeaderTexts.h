#pragma once
// A sheet's string table of header titles and subtitles, sorted by number.
#include <algorithm>
#include <span>
#include <string>
#include <utility>

using HeaderText = std::pair<int, const char*>;

// The text of the number, empty when the table has none.
inline std::string FindHeaderText(std::span<const HeaderText> table, int number)
{
    const auto found = std::lower_bound(table.begin(), table.end(), number,
                                        [](const HeaderText& row, int wanted) { return row.first < wanted; });
    return found != table.end() && found->first == number ? found->second : "";
}
