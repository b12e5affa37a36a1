#pragma once
// The separated number lists of the array classes: items cut at the separator, trimmed of
// white space, empty ones skipped.
#include <string_view>

template <class Visit>
void ForEachListItem(std::string_view text, char separator, Visit visit)
{
    constexpr std::string_view blanks = " \t\n\v\f\r";
    while (!text.empty())
    {
        size_t cut = text.find(separator);
        std::string_view item = text.substr(0, cut);
        text = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
        size_t first = item.find_first_not_of(blanks);
        if (first == std::string_view::npos) continue;
        visit(item.substr(first, item.find_last_not_of(blanks) - first + 1));
    }
}
