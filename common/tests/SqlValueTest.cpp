/*
 * Checks how a value of changing type converts to integers, floating point and text, when two
 * values count as equal, and how a variable joins a name to such a value. The conversion and
 * equality tests walk tables of cases, so a new rule needs only a new row. Each test builds its
 * own values and shares no state with the others.
 */
#include "SqlVariable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace std::string_literals;

namespace
{
CSqlValue Text(const char* text)
{
    CSqlValue value;
    value.SetString(text);
    return value;
}
}

TEST(SqlValue, ConvertsBetweenTypes)
{
    constexpr int64_t big = 5000000000;
    // Doubles and text out of range stop at the nearest limit, but an int64 read as int keeps only
    // its low 32 bits: 5000000000 gives 5000000000 - 4294967296 = 705032704. Fractions are cut
    // toward zero, and text is read up to the first character that does not fit the number.
    struct Case { CSqlValue value; int32_t asInt; int64_t asInt64; double asDouble; } cases[] = {
        {CSqlValue(), 0, 0, 0},
        {CSqlValue(2.9), 2, 2, 2.9},
        {CSqlValue(-2.9), -2, -2, -2.9},
        {CSqlValue(1e30), std::numeric_limits<int32_t>::max(), std::numeric_limits<int64_t>::max(), 1e30},
        {CSqlValue(-1e30), std::numeric_limits<int32_t>::min(), std::numeric_limits<int64_t>::min(), -1e30},
        {CSqlValue(int32_t{-1}), -1, -1, -1},
        {CSqlValue(big), static_cast<int32_t>(big & 0xFFFFFFFF), big, 5e9},
        {Text("123abc"), 123, 123, 123},
        {Text(" -4.75"), -4, -4, -4.75},
        {Text("abc"), 0, 0, 0},
        {Text("9999999999"), std::numeric_limits<int32_t>::max(), 9999999999, 9999999999.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.GetInt(), c.asInt) << c.value.GetType() << " " << c.asDouble;
        EXPECT_EQ(c.value.GetInt64(), c.asInt64) << c.value.GetType() << " " << c.asDouble;
        EXPECT_DOUBLE_EQ(c.value.GetDouble(), c.asDouble) << c.value.GetType();
    }
    // NaN compares false with both range limits, and casting it to an integer is undefined in C++,
    // so it needs its own result of 0.
    const CSqlValue nan(std::nan(""));
    EXPECT_EQ(nan.GetInt(), 0);
    EXPECT_EQ(nan.GetInt64(), 0);
}

TEST(SqlValue, TypesAndTexts)
{
    EXPECT_EQ(CSqlValue().GetType(), CSqlValue::TypeNone);
    EXPECT_EQ(CSqlValue(int32_t{1}).GetType(), CSqlValue::TypeInt);
    EXPECT_EQ(CSqlValue(int64_t{1}).GetType(), CSqlValue::TypeInt64);
    EXPECT_EQ(CSqlValue(1.0).GetType(), CSqlValue::TypeDouble);

    CSqlValue value;
    // The s suffix keeps all five characters including the NUL, so the cut to "ab" happens in the
    // value and not in the literal.
    value.SetString("ab\0cd"s);
    EXPECT_EQ(value.GetType(), CSqlValue::TypeText);
    EXPECT_EQ(value.GetString(), "ab");
    CSqlValue copy(value);
    value.SetInt(3);
    EXPECT_EQ(copy.GetString(), "ab");
    // A number has no text form here: GetString gives an empty string, not "3".
    EXPECT_EQ(value.GetString(), "");
    value.Copy(copy);
    EXPECT_EQ(value.GetString(), "ab");
    value.Clear();
    EXPECT_EQ(value.GetType(), CSqlValue::TypeNone);
    EXPECT_EQ(value.GetString(), "");
}

TEST(SqlValue, IsEqualIsSymmetricAndComparesByTheWiderType)
{
    const double nan = std::nan("");
    // 705032704 is the low half of 5000000000, so narrowing to 32 bits would make them equal.
    // Likewise 2^53 + 1 and the largest int64 round up or down to the neighbouring double, so a
    // plain cast to double would hide the difference. A value of no type equals nothing, not even
    // another one.
    struct Case { CSqlValue a; CSqlValue b; bool equal; } cases[] = {
        {Text("x"), Text("x"), true},
        {Text("x"), Text("X"), false},
        {Text("5"), CSqlValue(int32_t{5}), true},
        {Text("5 apples"), CSqlValue(int64_t{5}), true},
        {Text("2.5"), CSqlValue(2.5), true},
        {Text("x"), CSqlValue(int32_t{0}), true},
        {CSqlValue(int32_t{5}), CSqlValue(int64_t{5}), true},
        {CSqlValue(int32_t{705032704}), CSqlValue(int64_t{5000000000}), false},
        {CSqlValue(int32_t{5}), CSqlValue(5.7), false},
        {CSqlValue(int32_t{5}), CSqlValue(5.0), true},
        {CSqlValue(int64_t{(int64_t{1} << 53) + 1}), CSqlValue(0x1p53), false},
        {CSqlValue(std::numeric_limits<int64_t>::max()), CSqlValue(0x1p63), false},
        {CSqlValue(std::numeric_limits<int64_t>::min()), CSqlValue(-0x1p63), true},
        {CSqlValue(2.5), CSqlValue(2.5), true},
        {CSqlValue(nan), CSqlValue(nan), false},
        {CSqlValue(nan), CSqlValue(int32_t{0}), false},
        {CSqlValue(), CSqlValue(), false},
        {CSqlValue(int32_t{0}), CSqlValue(), false},
        {Text(""), CSqlValue(), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].a.IsEqual(cases[i].b), cases[i].equal) << i;
        EXPECT_EQ(cases[i].b.IsEqual(cases[i].a), cases[i].equal) << i << " reversed";
    }
}

TEST(SqlVariable, SettersSetNameAndValue)
{
    CSqlVariable variable("n", 1.5);
    EXPECT_EQ(variable.GetName(), "n");
    variable.SetString("label", "text");
    EXPECT_EQ(variable.GetName(), "label");
    EXPECT_EQ(variable.GetString(), "text");
    variable.SetInt64("id", int64_t{1} << 40);
    EXPECT_EQ(variable.GetType(), CSqlValue::TypeInt64);
    EXPECT_EQ(variable.GetInt64(), int64_t{1} << 40);
    // Setting only the value leaves the name from the earlier call, which the copy below then
    // carries along.
    variable.SetInt(7);
    EXPECT_EQ(variable.GetName(), "id");
    CSqlVariable other;
    other = variable;
    EXPECT_EQ(other.GetName(), "id");
    EXPECT_EQ(other.GetInt(), 7);
}
