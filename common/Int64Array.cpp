/*
 * Finds the extremes by a linear scan, with 0 standing for an empty list, and removes single
 * values.
 */
#include "Int64Array.h"

int64_t CInt64Array::GetMin() const
{
    return IsEmpty() ? 0 : *std::min_element(begin(), end());
}

int64_t CInt64Array::GetMax() const
{
    return IsEmpty() ? 0 : *std::max_element(begin(), end());
}

void CInt64Array::RemoveValue(int64_t value)
{
    int64_t index = Find(value);
    if (index >= 0) RemoveAt(index);
}
