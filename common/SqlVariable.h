/*
 * Adds a name to a typed value. Conversions and comparison come from CSqlValue unchanged, so
 * IsEqual ignores the names.
 */
#pragma once
// A named value. The name is the placeholder's, for the reader's benefit: statements bind their
// variables by position.
#include "SqlValue.h"

#include <string>
#include <string_view>

class CSqlVariable : public CSqlValue
{
public:
    CSqlVariable() = default;
    CSqlVariable(std::string_view name, int64_t value) : CSqlValue(value), m_name(name) {}
    CSqlVariable(std::string_view name, int32_t value) : CSqlValue(value), m_name(name) {}
    CSqlVariable(std::string_view name, double value) : CSqlValue(value), m_name(name) {}

    void SetName(std::string_view name) { m_name = name; }
    const std::string& GetName() const { return m_name; }

    using CSqlValue::SetDouble;
    using CSqlValue::SetInt;
    using CSqlValue::SetInt64;
    using CSqlValue::SetString;
    // Overloads declared here hide the base's setters of the same name; the using declarations
    // above keep calls such as SetInt(5) possible.
    void SetString(std::string_view name, std::string_view text);
    void SetInt(std::string_view name, int32_t value);
    void SetInt64(std::string_view name, int64_t value);
    void SetDouble(std::string_view name, double value);

private:
    // The base's Clear, Copy and one-argument setters leave the name as it was.
    std::string m_name;
};
