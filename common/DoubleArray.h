#pragma once
// Doubles: the storage of double columns.
#include "TypedArray.h"

class CDoubleArray : public CTypedArray<double>
{
public:
    // Orders by value; a NaN ties with everything, so its place is not defined.
    void Sort(bool ascending);
};
