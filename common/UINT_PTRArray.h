#pragma once
// Unsigned 64-bit values with a sort; the base of the row lists.
#include "TypedArray.h"

class CUINT_PTRArray : public CTypedArray<uint64_t>
{
public:
    // Compares whole values: a 32-bit difference would misorder values 2^31 or more apart.
    void Sort(bool ascending) { SortValues(ascending); }
};
