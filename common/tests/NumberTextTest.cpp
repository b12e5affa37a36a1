/*
 * Checks the conversions between doubles, integers and text at their limits. Truncation must
 * saturate instead of overflowing, the fixed format must not cut long numbers, and the
 * shortest-looking text must still read back as the same double, also when a data table does the
 * conversion.
 */
#include "DataTable.h"
#include "NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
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
    // 0x1p63 is one more than the largest int64_t, so it saturates, while -0x1p63 is exactly the
    // smallest. 5e9 fits in 64 bits but not in int, so only the narrow result is clamped.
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
    // Rounds to zero at six decimals but keeps its sign.
    EXPECT_EQ(FormatFixed(-0.0000004), "-0.000000");
    const std::string huge = FormatFixed(std::numeric_limits<double>::max());
    // The largest double has 309 digits before the point; the point and six decimals make 316.
    EXPECT_EQ(huge.size(), 316u);
    EXPECT_EQ(huge.substr(0, 6), "179769");
    EXPECT_EQ(huge.substr(huge.size() - 7), ".000000");
}

TEST(NumberText, DoublesReadBackExactlyAndWholeNumbersHaveNoPoint)
{
    // 12:34:56 on 2025-12-23 as an OLE date: six digits would lose about two hours.
    const double stamp = 46013.0 + 45296.0 / 86400.0;
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0"},          {3.0, "3"},           {-2.0, "-2"},          {0.5, "0.5"},
        {0.1, "0.1"},        {1234567.0, "1234567"}, {46013.3125, "46013.3125"}, {1e20, "1e+20"},
        {100000.0, "100000"}, {-3e14, "-300000000000000"}, {123456789012345.0, "123456789012345"},
        {1e-7, "1e-07"},     {stamp, nullptr},     {std::nextafter(1.0, 2.0), nullptr},
        {std::numeric_limits<double>::max(), nullptr},
        {std::numeric_limits<double>::infinity(), "inf"}, {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& c : cases) {
        const std::string text = FormatDouble(c.value);
        // A null text means the digits are not spelled out and only the exact round trip is
        // checked.
        if (c.text) {
            EXPECT_EQ(text, c.text);
        }
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), c.value) << text;
    }
    // Kept out of the table because NaN never compares equal, even to itself.
    EXPECT_EQ(FormatDouble(std::nan("")), "nan");

    // Both ways a table turns a double into text: a double cell read as text, a double stored in text.
    CDataTable table;
    table.AddColumn("Number", CDataColumn::TypeDouble);
    table.AddColumn("Value", CDataColumn::TypeString);
    const int64_t row = table.AddEmptyRows(1);
    table.SetDouble(row, "Number", stamp);
    table.SetDouble(row, "Value", stamp);
    // The first cell holds a double and becomes text when read; the second became text when
    // stored.
    EXPECT_EQ(std::strtod(table.GetString(row, "Number").c_str(), nullptr), stamp);
    EXPECT_EQ(std::strtod(table.GetString(row, "Value").c_str(), nullptr), stamp);
    EXPECT_EQ(table.GetDouble(row, "Value"), stamp);
}

}  // namespace
