#include "NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(NumberText, TruncationGoesTowardZeroAndSaturates)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    constexpr int64_t low64 = std::numeric_limits<int64_t>::min();
    constexpr int64_t high64 = std::numeric_limits<int64_t>::max();
    constexpr int low = std::numeric_limits<int>::min();
    constexpr int high = std::numeric_limits<int>::max();
    const struct {
        double value;
        int64_t wide;
        int narrow;
    } cases[] = {
        {2.9, 2, 2},          {-2.9, -2, -2},          {nan, 0, 0},
        {inf, high64, high},  {-inf, low64, low},      {0x1p63, high64, high},
        {-0x1p63, low64, low}, {5e9, 5000000000, high}, {-5e9, -5000000000, low},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TruncateToInt64(c.value), c.wide) << c.value;
        EXPECT_EQ(TruncateToInt(c.value), c.narrow) << c.value;
    }
}

TEST(NumberText, FixedFormatKeepsHugeValuesWhole)
{
    EXPECT_EQ(FormatFixed(2.5), "2.500000");
    EXPECT_EQ(FormatFixed(-0.0000004), "-0.000000");
    const std::string huge = FormatFixed(std::numeric_limits<double>::max());
    EXPECT_EQ(huge.size(), 316u);
    EXPECT_EQ(huge.substr(0, 6), "179769");
    EXPECT_EQ(huge.substr(huge.size() - 7), ".000000");
}

}  // namespace
