#pragma once
// Unsigned 32-bit values with sort, find and a ";"-separated text form.
#include "TypedArray.h"

#include <string>
#include <string_view>

class CUIntArrayEx : public CTypedArray<uint32_t>
{
public:
    void Sort(bool ascending) { SortValues(ascending); }
    int64_t Find(uint32_t value) const { return IndexOf(value); }
    // Appends the numbers of a ";"-separated text; blank pieces are skipped, others parsed
    // like atoi (so unparsable pieces give 0).
    void SetFromString(std::string_view text);
    // The values as "%d" joined by ";".
    std::string GetAsString() const;
};
