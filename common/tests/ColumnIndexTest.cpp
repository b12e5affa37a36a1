/*
 * Checks that a column's value index gives the same rows as reading the cells, whatever has
 * happened to the column since. Small cases pin the order of results and the difference between
 * indexed and unindexed searches. A longer run applies one table operation after another to two
 * indexed columns and compares index and cells after each.
 */
#include "DataColumn.h"
#include "DataTable.h"
#include "Serialize.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// Gives the matching rows as text such as "0;2", in the order the column reports them; a max of 0
// sets no limit.
std::string Found(const CDataColumn& column, std::string_view key, int64_t max = 0)
{
    CTableRowArray out;
    column.FindRowsString(key, out, max);
    return out.ToString();
}

// Every row is found under its own value and only there: compares the index's answers with a scan.
void ExpectIndexMatchesCells(const CDataTable& table, std::string_view name)
{
    const CDataColumn* column = table.FindColumn(name);
    ASSERT_TRUE(column);
    for (int64_t row = 0; row < table.GetRowCount(); ++row)
    {
        CTableRowArray out;
        // The search key is the cell's text, for the integer column too, so one helper serves both
        // types.
        column->FindRowsString(column->GetString(row), out, 0);
        std::vector<uint64_t> rows(out.begin(), out.end());
        // The index lists rows in the order they gained the value, so they are sorted before
        // comparing with the ascending scan.
        std::sort(rows.begin(), rows.end());
        std::vector<uint64_t> scanned;
        for (int64_t other = 0; other < table.GetRowCount(); ++other)
            if (column->GetString(other) == column->GetString(row)) scanned.push_back(uint64_t(other));
        // A failed ASSERT leaves only this helper; the calling test goes on with its next step.
        ASSERT_EQ(rows, scanned) << "value " << column->GetString(row);
    }
}
} // namespace

TEST(ColumnIndex, TextIndexMatchesExactlyAndFollowsChanges)
{
    auto column = CDataColumn::Create(CDataColumn::TypeString);
    column->AddEmptyRows(3);
    column->LoadString("a", 0);
    column->LoadString("B", 1);
    column->LoadString("a", 2);
    // Without an index the search ignores case; once the index exists, "A" no longer finds "a".
    EXPECT_EQ(Found(*column, "A"), "0;2");
    column->CreateIndex();
    EXPECT_EQ(Found(*column, "a"), "0;2");
    EXPECT_EQ(Found(*column, "A"), "");
    // Row 1 leaves the list of "B" and joins the end of the list of "a", hence 0;2;1 and not
    // ascending order.
    column->SetString("a", 1);
    EXPECT_EQ(Found(*column, "a"), "0;2;1");
    EXPECT_EQ(Found(*column, "a", 1), "0;2;1"); // an indexed search returns the whole list
    EXPECT_EQ(Found(*column, "B"), "");

    CTableRowArray rows, out;
    rows.FromString("2;1;0");
    // Searches only the rows passed in, in their order. All three hold "a" by now, and the limit
    // of 2 stops it after rows 2 and 1.
    column->FindRowsInString("a", rows, out, 2);
    EXPECT_EQ(out.ToString(), "2;1");
}

TEST(ColumnIndex, Int64IndexFollowsAddsAndRemovals)
{
    auto column = CDataColumn::Create(CDataColumn::TypeInt64);
    // Indexing an empty column must still take in rows added later.
    column->CreateIndex();
    EXPECT_EQ(Found(*column, "0"), "");
    column->SetDefaultInt64(5);
    column->AddRows(2);
    EXPECT_EQ(Found(*column, "5"), "0;1");
    EXPECT_TRUE(column->HasIndex());

    auto values = CDataColumn::Create(CDataColumn::TypeInt64);
    values->AddEmptyRows(4);
    int64_t row = 0;
    for (int64_t v : {5, 6, 5, 7}) values->LoadInt64(v, row++);
    values->CreateIndex();
    // Removing the first two rows leaves 5 and 7, which move from rows 2 and 3 to 0 and 1; the
    // index has to renumber them.
    values->RemoveRows(0, 2);
    EXPECT_EQ(Found(*values, "5"), "0");
    EXPECT_EQ(Found(*values, "6"), "");
    EXPECT_EQ(Found(*values, "7"), "1");
}

TEST(ColumnIndex, StaysCorrectThroughEveryOperationThatMovesValues)
{
    CDataTable table;
    table.AddColumn("Id", CDataColumn::TypeInt64);
    table.AddColumn("Name", CDataColumn::TypeString);
    table.AddEmptyRows(300);
    for (int64_t row = 0; row < 300; ++row)
    {
        // The short cycles give each value many rows: about 43 for an Id and 60 for a Name.
        table.LoadInt64At(row, 0, row % 7);
        table.LoadStringAt(row, 1, std::to_string(row % 5).c_str());
    }
    table.CreateIndex("Id");
    table.CreateIndex("Name");

    CDataTable other;
    table.CopyStructureTo(other);
    other.AddRows(300);
    // Values from 1000 up do not occur in the first table, so copied rows stand out. Each of the
    // three fills 100 rows, which the last check relies on.
    for (int64_t row = 0; row < 300; ++row) other.SetInt64At(row, 0, 1000 + row % 3);

    // A fixed seed keeps the shuffle repeatable.
    std::mt19937 random(3);
    // The steps share one table and build on each other, so their order matters and the row
    // numbers must exist at that point. The copy within the table moves rows 0 to 149 onto 3 to
    // 152, so source and target overlap.
    struct Step { const char* name; std::function<void()> run; } steps[] = {
        {"load setters", [&] { table.LoadInt64At(4, 0, 99); table.LoadStringAt(4, 1, "x"); }},
        {"copy of many rows", [&] { table.CopyRows(other, 0, 10, 200); }},
        {"copy of one row", [&] { table.CopyRows(other, 5, 0, 1); }},
        {"copy within the table", [&] { table.CopyRows(table, 0, 3, 150); }},
        {"row removal", [&] { table.RemoveRows(7, 20); }},
        {"row list removal", [&] { CTableRowArray rows; rows.FromString("0;100;50"); table.RemoveRowList(rows); }},
        {"empty rows", [&] { table.AddEmptyRows(5); }},
        {"rows with defaults", [&] { table.AddRows(5); }},
        {"setters", [&] { table.SetInt64At(1, 0, 42); table.SetString(2, "Name", "y"); }},
        {"reorder", [&] {
             // What a sort does: copy the rows in a new order to a scratch table and back.
             CTableRowArray order;
             for (int64_t row = 0; row < table.GetRowCount(); ++row) order.Add(uint64_t(row));
             std::shuffle(order.begin(), order.end(), random);
             CDataTable scratch;
             table.CopyStructureTo(scratch);
             scratch.AddRows(table.GetRowCount());
             // Row order[i] of the table becomes row i of the scratch table.
             for (int64_t i = 0; i < order.GetSize(); ++i) scratch.CopyRows(table, int64_t(order[i]), i, 1);
             table.CopyRows(scratch, 0, 0, table.GetRowCount());
         }},
        {"remove all rows, then add", [&] { table.RemoveAllRows(); table.AddRows(3); }},
    };
    for (const auto& step : steps)
    {
        step.run();
        // Names the step in the message of a failed comparison.
        SCOPED_TRACE(step.name);
        ExpectIndexMatchesCells(table, "Id");
        ExpectIndexMatchesCells(table, "Name");
    }

    // A column read from a stream has no index; reading into an indexed column rebuilds it.
    auto column = CDataColumn::Create(CDataColumn::TypeInt64);
    // Made before the read, so the search below depends on the read filling an existing index.
    column->CreateIndex();
    CSerialize stream;
    other.GetColumnAt(0).WriteTo(stream);
    CSerialize reader(stream.Data());
    ASSERT_EQ(column->ReadFrom(reader), 0);
    CTableRowArray out;
    // Rows 1, 4, 7 and so on to 298 hold 1001, which makes 100.
    column->FindRowsInt64(1001, out, 0);
    EXPECT_EQ(out.GetSize(), 100);
}
