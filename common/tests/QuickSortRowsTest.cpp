/*
 * Checks a sort that reorders row numbers by keys kept outside the row array. The comparator
 * receives the keys and two row numbers, so the keys stay where they are and only the rows move.
 * Small inputs pin the exact order and the range bounds; large ones check order and completeness.
 */
#include "QuickSortRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

namespace
{
int ByValue(const std::vector<int64_t>& keys, uint64_t a, uint64_t b)
{
    // Compares instead of subtracting, because the difference of two far apart 64-bit keys can
    // overflow.
    return keys[a] < keys[b] ? -1 : keys[a] > keys[b] ? 1 : 0;
}

CTableRowArray Identity(size_t n)
{
    CTableRowArray rows;
    for (size_t i = 0; i < n; ++i) rows.Add(i);
    return rows;
}
} // namespace

TEST(QuickSortRows, SortsByTheComparator)
{
    std::vector<int64_t> keys = {3, 1, 2};
    CTableRowArray rows = Identity(3);
    // Both bounds are inclusive. Row 1 has key 1, row 2 key 2 and row 0 key 3, hence "1;2;0".
    QuickSortRows(keys, rows, 0, 2, ByValue);
    EXPECT_EQ(rows.ToString(), "1;2;0");

    CTableRowArray empty;
    // An upper bound of -1 stands for the empty range.
    QuickSortRows(keys, empty, 0, -1, ByValue);
    CTableRowArray one = Identity(1);
    QuickSortRows(keys, one, 0, 0, ByValue);
    EXPECT_EQ(one.ToString(), "0");

    // Only the given positions move.
    keys = {9, 8, 7, 6, 5};
    rows = Identity(5);
    QuickSortRows(keys, rows, 1, 3, ByValue);
    EXPECT_EQ(rows.ToString(), "0;3;2;1;4");
}

TEST(QuickSortRows, HandlesLargeInputsOfEveryShape)
{
    // The fixed seed gives the same keys on each run.
    std::mt19937_64 random(7);
    // Equal keys once cost a pass and a stack frame per row.
    struct Shape { const char* name; size_t n; std::function<int64_t(size_t)> key; } shapes[] = {
        {"all equal", 200000, [](size_t) { return 42; }},
        {"ascending", 20000, [](size_t i) { return int64_t(i); }},
        {"descending", 20000, [](size_t i) { return -int64_t(i); }},
        {"few distinct", 20000, [&](size_t) { return int64_t(random() % 3); }},
        {"random, far apart", 20000, [&](size_t) { return int64_t(random()); }},
    };
    for (const auto& shape : shapes)
    {
        const size_t n = shape.n;
        std::vector<int64_t> keys(n);
        for (size_t i = 0; i < n; ++i) keys[i] = shape.key(i);
        CTableRowArray rows = Identity(n);
        QuickSortRows(keys, rows, 0, n - 1, ByValue);
        std::vector<uint64_t> order(rows.begin(), rows.end());
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end(),
                                   [&](uint64_t a, uint64_t b) { return keys[a] < keys[b]; }))
            << shape.name;
        // Sorted by number, the rows must read 0 to n-1 again, which shows that none was lost or
        // doubled.
        std::sort(order.begin(), order.end());
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(order[i], i) << shape.name;
    }
}
