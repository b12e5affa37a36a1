/*
 * Parses decimal text by hand into 32-bit and 64-bit integers that clamp at the ends of their
 * type, and hands floating-point text to strtod.
 */
#include "Atoi.h"

#include <cstdlib>
#include <limits>
#include <string>

namespace {

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Parses into the saturated range [lo, hi].
int64_t ParseSaturating(std::string_view text, int64_t lo, int64_t hi)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulate towards the limit in unsigned arithmetic so no step overflows.
    const uint64_t limit = negative ? uint64_t(-(lo + 1)) + 1 : uint64_t(hi);
    uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const uint64_t digit = uint64_t(text[i] - '0');
        // Tested before multiplying, so value * 10 + digit cannot pass limit: with limit
        // 2147483647 and value 214748364, digit 7 is accepted and digit 8 returns hi.
        if (value > (limit - digit) / 10) return negative ? lo : hi;
        value = value * 10 + digit;
    }
    if (!negative) return int64_t(value);
    // The magnitude of the lowest int64_t has no positive counterpart, so it is matched before the
    // cast and negation.
    return value == uint64_t(-(lo + 1)) + 1 ? lo : -int64_t(value);
}

}  // namespace

int Atoi(std::string_view text)
{
    return int(ParseSaturating(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int64_t Atoi64(std::string_view text)
{
    return ParseSaturating(text, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
}

double Atof(std::string_view text)
{
    const std::string copy(text);  // strtod needs a terminated string
    return std::strtod(copy.c_str(), nullptr);
}
