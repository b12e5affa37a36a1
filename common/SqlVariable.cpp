/*
 * Sets name and value in one call: each setter stores the name, then passes the value to the
 * one-argument setter of its type.
 */
#include "SqlVariable.h"

void CSqlVariable::SetString(std::string_view name, std::string_view text)
{
    m_name = name;
    SetString(text);
}

void CSqlVariable::SetInt(std::string_view name, int32_t value)
{
    m_name = name;
    SetInt(value);
}

void CSqlVariable::SetInt64(std::string_view name, int64_t value)
{
    m_name = name;
    SetInt64(value);
}

void CSqlVariable::SetDouble(std::string_view name, double value)
{
    m_name = name;
    SetDouble(value);
}
