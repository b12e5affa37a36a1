/*
 * Converts numbers to text and doubles to integers with defined results at the edges of the range.
 */
#include "NumberText.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

namespace
{
template <class... Args>
std::string Format(const char* format, Args... args)
{
    char text[512];
    int n = std::snprintf(text, sizeof text, format, args...);
    // snprintf returns the full length even when it cuts the text, and a negative value on error,
    // so the length is clamped to what the buffer holds.
    return std::string(text, static_cast<size_t>(std::clamp(n, 0, int(sizeof text) - 1)));
}
} // namespace

std::string FormatInt(int value) { return Format("%d", value); }
std::string FormatInt64(int64_t value) { return Format("%" PRId64, value); }
std::string FormatDouble(double value)
{
    // Whole numbers as integers, so integer readers take them whole; others as the shortest text
    // that reads back as the same double, so an OLE date keeps its seconds.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) return Format("%.0f", value);
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}
std::string FormatFixed(double value)
{
    // The first call only measures; the largest double needs 316 characters.
    int n = std::snprintf(nullptr, 0, "%f", value);
    std::string text(static_cast<size_t>(std::max(n, 0)), '\0');
    std::snprintf(text.data(), text.size() + 1, "%f", value);
    return text;
}

int64_t TruncateToInt64(double value)
{
    if (std::isnan(value)) return 0;
    // The bound is 2^63, because the largest int64_t has no exact double. Casting a value outside
    // the range would be undefined behaviour.
    if (value >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

int TruncateToInt(double value)
{
    // Narrowing after the 64-bit step saturates too: 3e9 gives 2147483647, while -2.7 gives -2.
    return static_cast<int>(std::clamp<int64_t>(TruncateToInt64(value), std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}
