#pragma once
// Signed 64-bit values: column storage and the id lists passed around the server.
#include "TypedArray.h"

class CInt64Array : public CTypedArray<int64_t>
{
public:
    int64_t Find(int64_t value) const { return IndexOf(value); }
    int64_t GetMin() const;
    int64_t GetMax() const;
    void Sort(bool ascending) { SortValues(ascending); }
    // Removes the first entry equal to the value, if any.
    void RemoveValue(int64_t value);
};
