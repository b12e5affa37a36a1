#include "QuickSortRows.h"

#include <utility>

void QuickSortRows(CTableRowArray& rows, int64_t first, int64_t last, const RowComparator& compare)
{
    first = std::max<int64_t>(first, 0);
    last = std::min(last, rows.GetSize() - 1);
    uint64_t* row = rows.GetData();
    while (first < last)
    {
        int64_t mid = first + (last - first) / 2;
        if (compare(row[first], row[mid]) > 0) std::swap(row[first], row[mid]);
        if (compare(row[first], row[last]) > 0) std::swap(row[first], row[last]);
        if (compare(row[mid], row[last]) > 0) std::swap(row[mid], row[last]);
        const uint64_t pivot = row[mid];

        // Three-way partition: [first, lower) before the pivot, [lower, i) equal, (upper, last]
        // after. Equal keys settle in one pass instead of one pass per key.
        int64_t lower = first, i = first, upper = last;
        while (i <= upper)
        {
            int order = compare(row[i], pivot);
            if (order < 0)
                std::swap(row[lower++], row[i++]);
            else if (order > 0)
                std::swap(row[i], row[upper--]);
            else
                ++i;
        }
        // Recurse into the smaller part and loop on the larger, so the depth stays logarithmic.
        if (lower - first < last - upper)
        {
            QuickSortRows(rows, first, lower - 1, compare);
            first = upper + 1;
        }
        else
        {
            QuickSortRows(rows, upper + 1, last, compare);
            last = lower - 1;
        }
    }
}
