#pragma once
// A list of row numbers: what every search of the table model returns and what sorts, indexes
// and row removals take.
#include "UINT_PTRArray.h"

#include <string>
#include <string_view>

class CTableRowArray : public CUINT_PTRArray
{
public:
    // Position of the first entry equal to row, or -1.
    int64_t Find(uint64_t row) const { return IndexOf(row); }
    // The entries as signed decimal numbers joined by ";".
    std::string ToString() const;
    // Appends the numbers of a ";"-separated text (parsed like atoi, sign-extended).
    void FromString(std::string_view text);
};
