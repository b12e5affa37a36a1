#include "AttributeNumbers.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

int64_t LeadingInt64(const std::string& text)
{
    // strtoll saturates instead of overflowing and stops at the first character that is no digit.
    return int64_t(std::strtoll(text.c_str(), nullptr, 10));
}

int LeadingInt(const std::string& text) { return int(std::clamp<int64_t>(LeadingInt64(text), INT_MIN, INT_MAX)); }

uint64_t LeadingHex(const std::string& text)
{
    const char* start = text.c_str();
    while (*start == ' ' || *start == '\t') ++start;
    // A sign would turn the value around; it is no hexadecimal digit.
    if (*start == '-' || *start == '+') return 0;
    return uint64_t(std::strtoull(start, nullptr, 16));
}
