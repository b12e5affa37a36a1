/*
 * Holds one value and reads it as any of the number types. A setter clears everything before it
 * stores, so the field that belongs to the type is the only one with data; both integer types
 * share m_integer. The getters convert by type, and IsEqual uses them to read the narrower value
 * as the wider type.
 */
#include "SqlValue.h"

#include "Atoi.h"
#include "NumberText.h"

namespace
{
// The order in which values widen for a comparison; -1 for none.
int Rank(int32_t type)
{
    switch (type) {
    case CSqlValue::TypeText: return 0;
    case CSqlValue::TypeInt: return 1;
    case CSqlValue::TypeInt64: return 2;
    case CSqlValue::TypeDouble: return 3;
    default: return -1;
    }
}

// Exact: converting the integer to a double could round it onto the double.
bool DoubleEqualsInteger(double value, int64_t integer)
{
    // Must come before the cast, which is undefined for a double outside the range. The negated
    // form also turns NaN away, and 2^63 itself is excluded because the largest int64_t is one
    // less.
    if (!(value >= -0x1p63 && value < 0x1p63)) return false;
    const auto truncated = static_cast<int64_t>(value);
    // The double 9007199254740992 and the integer 9007199254740993 differ here, though the integer
    // would round onto the double. The second test rejects fractions: 2.5 truncates to 2 but is
    // not 2.
    return truncated == integer && static_cast<double>(truncated) == value;
}
}

void CSqlValue::SetString(std::string_view text)
{
    Clear();
    m_type = TypeText;
    m_text = text.substr(0, text.find('\0'));
}

void CSqlValue::SetInt(int32_t value)
{
    Clear();
    m_type = TypeInt;
    m_integer = value;
}

void CSqlValue::SetInt64(int64_t value)
{
    Clear();
    m_type = TypeInt64;
    m_integer = value;
}

void CSqlValue::SetDouble(double value)
{
    Clear();
    m_type = TypeDouble;
    m_double = value;
}

void CSqlValue::Clear()
{
    m_type = TypeNone;
    m_text.clear();
    m_integer = 0;
    m_double = 0;
}

int64_t CSqlValue::GetInt64() const
{
    switch (m_type) {
    case TypeText: return Atoi64(m_text);
    case TypeInt:
    case TypeInt64: return m_integer;
    case TypeDouble: return TruncateToInt64(m_double);
    default: return 0;
    }
}

int32_t CSqlValue::GetInt() const
{
    switch (m_type) {
    case TypeText: return Atoi(m_text);
    case TypeInt:
    // The 64-bit value 4294967297 (2^32 + 1) reads as 1.
    case TypeInt64: return static_cast<int32_t>(m_integer);
    case TypeDouble: return TruncateToInt(m_double);
    default: return 0;
    }
}

double CSqlValue::GetDouble() const
{
    switch (m_type) {
    case TypeText: return Atof(m_text);
    case TypeInt:
    case TypeInt64: return static_cast<double>(m_integer);
    case TypeDouble: return m_double;
    default: return 0;
    }
}

bool CSqlValue::IsEqual(const CSqlValue& other) const
{
    const int rank = Rank(m_type);
    const int otherRank = Rank(other.m_type);
    if (rank < 0 || otherRank < 0) return false;
    const CSqlValue& wide = rank >= otherRank ? *this : other;
    const CSqlValue& narrow = rank >= otherRank ? other : *this;
    switch (wide.m_type) {
    case TypeText: return m_text == other.m_text;
    // The narrower value may be a text: "12" equals 12, and a text that is not a number equals 0.
    case TypeInt: return wide.m_integer == narrow.GetInt();
    case TypeInt64: return wide.m_integer == narrow.GetInt64();
    default:
        if (narrow.m_type == TypeInt || narrow.m_type == TypeInt64)
            return DoubleEqualsInteger(wide.m_double, narrow.m_integer);
        return wide.m_double == narrow.GetDouble();
    }
}
