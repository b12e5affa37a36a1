#include "DoubleArray.h"

#include <cmath>

void CDoubleArray::Sort(bool ascending)
{
    // std::sort needs a strict weak order, which NaN breaks; order the NaNs last instead.
    auto numbers = std::partition(begin(), end(), [](double v) { return !std::isnan(v); });
    if (ascending)
        std::sort(begin(), numbers);
    else
        std::sort(begin(), numbers, std::greater<>());
}
