#include "SqlValue.h"

#include "Atoi.h"

#include <cmath>
#include <limits>

namespace
{
// A double cast outside the integer's range is undefined behaviour; saturate instead.
template <typename Int> Int TruncateToward0(double value)
{
    constexpr Int low = std::numeric_limits<Int>::min();
    constexpr Int high = std::numeric_limits<Int>::max();
    if (std::isnan(value)) return 0;
    if (value >= -static_cast<double>(low)) return high;
    if (value < static_cast<double>(low)) return low;
    return static_cast<Int>(value);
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
    case TypeDouble: return TruncateToward0<int64_t>(m_double);
    default: return 0;
    }
}

int32_t CSqlValue::GetInt() const
{
    switch (m_type) {
    case TypeText: return Atoi(m_text);
    case TypeInt:
    case TypeInt64: return static_cast<int32_t>(m_integer);
    case TypeDouble: return TruncateToward0<int32_t>(m_double);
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
    switch (m_type) {
    case TypeText: return other.m_type == TypeText && m_text == other.m_text;
    case TypeInt: return m_integer == other.GetInt();
    case TypeInt64: return m_integer == other.GetInt64();
    case TypeDouble: return m_double == other.GetDouble();
    default: return false;
    }
}
