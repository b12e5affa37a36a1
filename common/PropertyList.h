#pragma once
// A list of name=value items. The name is the text before the first '=', the value the text after
// it, both trimmed; an item without '=' is all name. Look-ups by name ignore case.
#include "StringArrayEx.h"

#include <cstdint>
#include <string>
#include <string_view>

class CPropertyList : public CStringArrayEx
{
public:
    CPropertyList() = default;
    CPropertyList(std::string_view text, char separator) : CStringArrayEx(text, separator) {}

    // Plain split, then every item that is exactly "=" joins its two neighbours into one item,
    // so "a = 1 b = 2" split at blanks gives a=1 and b=2. An "=" first or last is refused
    // (std::invalid_argument) and the list is left as it was.
    void Parse(std::string_view text);

    void AddProperty(std::string_view name, int value);
    void AddProperty(std::string_view name, int64_t value);
    void AddProperty(std::string_view name, double value);
    void AddProperty(std::string_view name, std::string_view value);
    void AddProperty(std::string_view name, const char* value) { AddProperty(name, std::string_view(value)); }

    // An index outside the list throws std::out_of_range.
    std::string GetName(size_t index) const;
    std::string GetValue(size_t index) const;
    void GetNameValueAt(size_t index, std::string& name, std::string& value) const;

    int FindProperty(std::string_view name) const;
    std::string GetProperty(std::string_view name) const;
    // Replaces the first item of that name, or appends one.
    void SetProperty(std::string_view name, std::string_view value);
};
