#pragma once
// A dotted version number compared component by component as numbers (1.10 > 1.9, 1.2 < 1.2.0).
#include <string>

class CVersionString : public std::string
{
public:
    CVersionString() = default;
    CVersionString(const std::string& text) : std::string(text) {}

    void SetSeparator(char separator) { m_separator = separator; }
    // 0 when equal; positive when this version is greater, negative when it is less. The other
    // text is split at this object's separator.
    int Compare(const std::string& other) const;

private:
    char m_separator = '.';
};
