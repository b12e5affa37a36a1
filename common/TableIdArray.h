#pragma once
// A set of 64-bit record ids with a one-character separator for its text form.
#include "Int64Array.h"

#include <string>
#include <string_view>

class CTableIdArray : public CInt64Array
{
public:
    char GetSeparator() const { return m_separator; }
    void SetSeparator(char separator) { m_separator = separator; }

    // The ids as decimal numbers joined by the separator.
    std::string ToString() const;
    // Adds the ids of a separated text that the list does not hold yet.
    void AddFromString(std::string_view text);
    using CInt64Array::Copy;
    // Takes over the other list's ids and separator.
    void Copy(const CTableIdArray& other);

private:
    char m_separator = ';';
};
