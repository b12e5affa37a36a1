/*
 * Pins how leading numbers are read from text: blanks and a sign are accepted, trailing text is
 * ignored, no digits give 0, and integers too large for the type stop at its limits.
 */
#include "Atoi.h"

#include <gtest/gtest.h>

#include <limits>

TEST(Atoi, ParsesLikeTheWindowsRuntime)
{
    struct Case { const char* text; int expected; } cases[] = {
        {"0", 0}, {"42", 42}, {"  -17xyz", -17}, {"+8", 8}, {"abc", 0}, {"", 0}, {"-", 0},
        {"2147483647", 2147483647}, {"2147483648", 2147483647}, {"99999999999999999999", 2147483647},
        {"-2147483648", std::numeric_limits<int>::min()}, {"-2147483649", std::numeric_limits<int>::min()},
    };
    for (const auto& c : cases) EXPECT_EQ(Atoi(c.text), c.expected) << c.text;
}

TEST(Atoi, Atoi64SaturatesAtTheInt64Limits)
{
    EXPECT_EQ(Atoi64("9223372036854775807"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(Atoi64("9223372036854775808"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(Atoi64("-9223372036854775808"), std::numeric_limits<int64_t>::min());
    // This is -(5 * 2^64 + 10), so wrapping arithmetic would yield a harmless-looking -10.
    EXPECT_EQ(Atoi64("-92233720368547758090"), std::numeric_limits<int64_t>::min());
    // 2^32 shows that the result is not cut to 32 bits.
    EXPECT_EQ(Atoi64(" 4294967296"), 4294967296LL);
}

TEST(Atoi, AtofTakesTheLeadingNumber)
{
    EXPECT_DOUBLE_EQ(Atof("2.5 days"), 2.5);
    EXPECT_DOUBLE_EQ(Atof("x"), 0.0);
}
