#pragma once
// The quick-sort behind every row sort of the table model. A comparator gives a positive
// result when row a sorts after row b. The sort is not stable.
#include "TableRowArray.h"

#include <functional>

using RowComparator = std::function<int(uint64_t a, uint64_t b)>;

// Sorts positions first..last of the list in place; nothing when first >= last.
void QuickSortRows(CTableRowArray& rows, int64_t first, int64_t last, const RowComparator& compare);

// The same with a context (the table or column being sorted) handed to a plain comparator.
template <class Context>
void QuickSortRows(const Context& context, CTableRowArray& rows, int64_t first, int64_t last,
                   int (*compare)(const Context&, uint64_t, uint64_t))
{
    QuickSortRows(rows, first, last, [&](uint64_t a, uint64_t b) { return compare(context, a, b); });
}
