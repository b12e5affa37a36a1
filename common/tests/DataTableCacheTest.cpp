/*
 * Keeps a table current by key: Load takes a full copy, Merge updates the rows whose key is known
 * and appends the others, and RemoveKey drops a row by its 64-bit key. Merge also reports the
 * cache rows it matched or added, in source order. Cell states show which values really changed.
 */
#include "DataTableCache.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

CDataTable Servers(std::initializer_list<std::pair<int64_t, const char*>> rows)
{
    CDataTable table;
    table.AddColumn("Id", 3);
    table.AddColumn("Name", 1);
    table.AddKeyColumn("Id");
    for (auto [id, name] : rows)
    {
        int64_t row = table.AddRows(1);
        table.SetInt64(row, "Id", id);
        table.SetString(row, "Name", name);
    }
    return table;
}

std::vector<uint64_t> List(const CTableRowArray& rows) { return std::vector<uint64_t>(rows.begin(), rows.end()); }

TEST(DataTableCache, MergesAndRemovesRowsByKey)
{
    CDataTableCache cache;
    cache.Load(Servers({{1, "a"}, {2, "b"}}));
    EXPECT_EQ(cache.GetKeyColumn(), "Id");
    EXPECT_EQ(cache.GetRowState(0), 0);

    CTableRowArray touched;
    cache.Merge(Servers({{3, "c"}}), &touched);
    EXPECT_EQ(cache.GetRowCount(), 3);
    EXPECT_EQ(List(touched), (std::vector<uint64_t>{2}));
    EXPECT_EQ(cache.GetString(2, "Name"), "c");
    // Resets the appended row from state 2 to 0, so that the next merge shows whether equal values
    // raise a state.
    cache.AcceptChanges();

    touched.RemoveAll();
    cache.Merge(Servers({{3, "c"}, {1, "A"}}), &touched);
    EXPECT_EQ(cache.GetRowCount(), 3) << "known keys add no row";
    // Key 3 sits in row 2 and key 1 in row 0. The unchanged row is reported as well, so touched
    // means matched, not modified.
    EXPECT_EQ(List(touched), (std::vector<uint64_t>{2, 0}));
    EXPECT_EQ(cache.GetRowState(2), 0) << "equal values raise no state";
    EXPECT_EQ(cache.GetCellStateByName(0, "Name"), 1);
    EXPECT_EQ(cache.GetCellStateByName(0, "Id"), 0);

    cache.RemoveKey(2);
    cache.RemoveKey(99);
    EXPECT_EQ(cache.JoinColumn("Id", ','), "1,3");

    CDataTable named;
    named.AddColumn("Name", 1);
    named.AddKeyColumn("Name");
    named.AddRows(1);
    CDataTableCache byText;
    byText.Load(named);
    byText.RemoveKey(0);
    EXPECT_EQ(byText.GetRowCount(), 1) << "only 64-bit keys are removed";

    CDataTableCache keyless;
    keyless.Load(CDataTable());
    EXPECT_THROW(keyless.RemoveKey(1), std::invalid_argument);
    // The source has a key column and repeats key 1, but the cache's own key column decides, and
    // it has none.
    CDataTable rows = Servers({{1, "x"}, {1, "y"}});
    keyless.Merge(rows);
    EXPECT_EQ(keyless.GetRowCount(), 2) << "without a key column every source row is added";
}

}  // namespace
