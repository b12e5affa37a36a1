#pragma once
// A list of texts read from separated text (";" unless given), without duplicates or empty items.
#include <list>
#include <string>
#include <string_view>

class CStringListEx : public std::list<std::string>
{
public:
    CStringListEx() = default;
    CStringListEx(std::string_view text, char separator);
    virtual ~CStringListEx() = default;

    char GetSeparator() const { return m_separator; }
    // Drops every "~", cuts at the separator, trims each piece and appends the pieces that are
    // neither empty nor already listed.
    void AddFromString(std::string_view text);
    void Add(std::string text) { push_back(std::move(text)); }

private:
    char m_separator = ';';
};
