/*
 * Covers the table as a set of equally long columns addressed by name or by position. Names ignore
 * case, and an unknown name yields an empty result, whereas a bad position or row throws. A row's
 * state is the highest among its cells, and AcceptChanges resets it. Key columns decide which
 * removed values are kept for later deletes, and indexes have to follow each row that is added,
 * copied or moved.
 */
#include "DataTable.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
// Id (64-bit) and Name (text) with the given rows, all in state 0 as a query leaves them.
CDataTable Fetched(std::initializer_list<std::pair<int64_t, const char*>> rows)
{
    // Rows are written with the Load calls and then accepted, so tests start at state 0 and a
    // later 1 or 2 comes from the call being tested.
    CDataTable table;
    table.AddColumn("Id", CDataColumn::TypeInt64);
    table.AddColumn("Name", CDataColumn::TypeString);
    int64_t row = table.AddEmptyRows(static_cast<int64_t>(rows.size()));
    for (const auto& [id, name] : rows)
    {
        table.LoadInt64At(row, 0, id);
        table.LoadStringAt(row++, 1, name);
    }
    table.AcceptChanges();
    return table;
}
} // namespace

TEST(DataTable, TypeWordsMapToColumnKinds)
{
    // Type words are matched without regard to case. Words that aren't recognised, such as
    // "varchar(20)" or the empty string, fall back to text.
    struct Case { const char* word; int type; } cases[] = {
        {"INTEGER", 3}, {"int", 3}, {"Int64", 3}, {"iNt32", 2}, {"text", 1}, {"String", 1}, {"real", 6},
        {"NUMERIC", 6}, {"blob", 7}, {"varchar(20)", 1}, {"", 1},
    };
    CDataTable table;
    for (const auto& c : cases)
    {
        int64_t position = table.AddColumnOfType(c.word, c.word);
        EXPECT_EQ(table.GetColumnTypeAt(position), c.type) << c.word;
    }
    // Unsupported type numbers return -1 and add no column, which the column count then confirms.
    EXPECT_EQ(table.AddColumn("bad", 4), -1);
    EXPECT_EQ(table.AddColumn("bad", 0), -1);
    EXPECT_EQ(table.GetColumnCount(), std::size(cases));
}

TEST(DataTable, CountersColumnsAndNames)
{
    CDataTable table;
    EXPECT_EQ(table.GetLastInsertRowId(), -1);
    EXPECT_EQ(table.GetChangeCount(), 0);
    table.SetLastInsertRowId(17);
    table.SetChangeCount(3);
    table.AddColumn("A", 1);
    // Clear drops the columns but keeps both counters, since they describe the last statement and
    // not the content.
    table.Clear();
    EXPECT_EQ(table.GetLastInsertRowId(), 17);
    EXPECT_EQ(table.GetChangeCount(), 3);
    EXPECT_EQ(table.GetColumnCount(), 0);

    table = Fetched({{1, "a"}});
    EXPECT_EQ(table.FindColumnIndex("NAME"), 1);
    EXPECT_EQ(table.FindColumn("nope"), nullptr);
    EXPECT_EQ(table.GetColumnType("nope"), -1);
    EXPECT_TRUE(table.IsStringColumn("name"));
    EXPECT_FALSE(table.IsStringColumn("nope"));
    table.SetColumnName("name", "Label");
    EXPECT_EQ(table.GetColumnName(1), "Label");
    EXPECT_THROW(table.GetColumnName(2), std::invalid_argument);
    // Position 0 is valid; it is row 1 of a one-row table that throws.
    EXPECT_THROW(table.GetStringAt(1, 0), std::invalid_argument);
    EXPECT_EQ(table.GetString(0, "nope"), "");
    EXPECT_EQ(table.GetInt64(0, "nope"), 0);
    EXPECT_TRUE(table.GetBlob(0, "nope").IsNull());
    EXPECT_EQ(table.GetValue(0, "nope").GetType(), CSqlValue::TypeNone);
    // A write to an unknown column is ignored, in line with the empty results of the reads above.
    table.SetString(0, "nope", "x");
    EXPECT_EQ(table.GetValueAt(0, 0).GetInt64(), 1);
    EXPECT_EQ(table.GetValue(0, "label").GetString(), "a");
    table.RemoveColumn("id");
    EXPECT_EQ(table.GetColumnCount(), 1);
    EXPECT_EQ(table.JoinColumn("Label", ','), "a");
}

TEST(DataTable, NewColumnsAndRowsAreAdded)
{
    CDataTable table = Fetched({{1, "a"}, {2, "b"}, {3, "c"}});
    EXPECT_EQ(table.GetRowState(0), 0);
    // Existing rows get zero cells in state 2 for the new column. That single cell lifts the whole
    // row from 0 to 2.
    int64_t position = table.AddColumn("Count", CDataColumn::TypeUInt);
    table.SetColumnDefaultIntAt(position, 9); // only future rows
    table.SetColumnDefaultDouble("Count", 1.5); // not a double column: ignored
    for (int64_t row = 0; row < 3; ++row)
    {
        EXPECT_EQ(table.GetIntAt(row, position), 0);
        EXPECT_EQ(table.GetCellState(row, position), 2);
        EXPECT_EQ(table.GetRowState(row), 2);
    }
    table.SetColumnDefaultString("Name", "new");
    // Returns the index of the first new row, 3, and not the new count of 5, so callers can fill
    // the rows from there.
    EXPECT_EQ(table.AddRows(2), 3);
    EXPECT_EQ(table.GetRowCount(), 5);
    EXPECT_EQ(table.GetString(4, "Name"), "new");
    EXPECT_EQ(table.GetInt(4, "Count"), 9);
    // A table without columns has no cell to take a state from, so the answer is -1 and no
    // exception.
    EXPECT_EQ(CDataTable().GetRowState(0), -1);

    table.AcceptChanges();
    table.SetString(1, "Name", "B");
    EXPECT_EQ(table.GetRowState(1), 1);
    EXPECT_EQ(table.GetCellStateByName(1, "name"), 1);
    EXPECT_EQ(table.GetCellStateByName(1, "id"), 0);
    // SetRowState can raise the state of a row's cells but not lower it. Setting 2 reaches cells
    // that were never written, such as the id in row 2; going back to 0 takes ClearRowState.
    table.SetRowState(1, 0); // never lowers
    EXPECT_EQ(table.GetCellStateByName(1, "name"), 1);
    table.SetRowState(2, 2);
    EXPECT_EQ(table.GetCellStateByName(2, "id"), 2);
    table.ClearRowState(2);
    EXPECT_EQ(table.GetRowState(2), 0);
}

TEST(DataTable, KeyColumnsKeepRemovedValuesOfSavedRows)
{
    CDataTable table = Fetched({{10, "a"}, {11, "b"}});
    table.AddKeyColumn("Id");
    // The same spelling is registered once, but "id" differs in case and becomes a second entry
    // although it names the same column. The key count can therefore exceed the number of key
    // columns: here it is 2, while column 1 is no key.
    table.AddKeyColumn("Id");
    table.AddKeyColumn("id");
    EXPECT_EQ(table.GetKeyColumnCount(), 2);
    EXPECT_EQ(table.GetKeyColumnName(1), "id");
    EXPECT_THROW(table.GetKeyColumnName(2), std::invalid_argument);
    EXPECT_TRUE(table.IsKeyColumnAt(0));
    EXPECT_FALSE(table.IsKeyColumnAt(1));
    EXPECT_TRUE(std::holds_alternative<std::nullptr_t>(table.GetDeletedKeysAt(0)));

    table.AddRows(1); // row 2, state 2
    table.SetInt64(2, "Id", 12);
    // Removes the saved row with key 11 and the new row with key 12. Only 11 is kept, because a
    // row in state 2 was never stored and needs no delete.
    table.RemoveRows(1, 2);
    const CInt64Array* removed = std::get<const CInt64Array*>(table.GetDeletedKeysAt(0));
    ASSERT_EQ(removed->GetSize(), 1);
    EXPECT_EQ((*removed)[0], 11);
    EXPECT_EQ(std::get<const CInt64Array*>(table.GetDeletedKeys("ID")), removed);
    EXPECT_TRUE(std::holds_alternative<std::nullptr_t>(table.GetDeletedKeys("Name")));

    // Without a key column nothing is kept; RemoveAllRows keeps nothing either.
    CDataTable plain = Fetched({{1, "a"}, {2, "b"}});
    plain.RemoveRows(0, 2);
    EXPECT_TRUE(std::holds_alternative<std::nullptr_t>(plain.GetDeletedKeys("Id")));
    // The removed list still holds one value and the pointer to it stays usable: emptying the
    // table neither adds key 10 nor discards what was kept before.
    table.RemoveAllRows();
    EXPECT_EQ(removed->GetSize(), 1);
    EXPECT_EQ(table.GetRowCount(), 0);

    CStringArrayEx keys;
    keys.Add("other");
    // The output list is replaced, so "other" is gone from the joined result.
    table.GetKeyColumns(keys);
    EXPECT_EQ(keys.Join(), "Id;id");
    table.ClearKeyColumns();
    EXPECT_FALSE(table.IsKeyColumnAt(0));
    EXPECT_EQ(table.GetKeyColumnCount(), 0);
}

TEST(DataTable, RemoveRowListRemovesFromTheBottomUp)
{
    CDataTable table = Fetched({{0, "a"}, {1, "b"}, {2, "c"}, {3, "d"}, {4, "e"}, {5, "f"}});
    table.AddKeyColumn("Id");
    CTableRowArray rows;
    rows.FromString("1;4;2");
    // The caller's list is itself sorted descending. Rows below a removed one move up, so taking 1
    // first would shift "f" from row 5 to row 4 and the next step would remove it in place of "e".
    table.RemoveRowList(rows);
    EXPECT_EQ(rows.ToString(), "4;2;1");
    EXPECT_EQ(table.JoinColumn("Id", ','), "0,3,5");
    EXPECT_EQ(std::get<const CInt64Array*>(table.GetDeletedKeys("Id"))->GetSize(), 3);
    // Only one row remains from row 2 on. The range is checked before anything is removed, so the
    // count stays 3.
    EXPECT_THROW(table.RemoveRows(2, 2), std::invalid_argument);
    EXPECT_EQ(table.GetRowCount(), 3);
}

TEST(DataTable, FindsAndLookups)
{
    CDataTable table = Fetched({{5, "five"}, {7, "seven"}, {5, "FIVE"}});
    table.AddColumn("Ratio", CDataColumn::TypeDouble);
    table.SetDoubleAt(1, 2, 0.25);
    EXPECT_EQ(table.FindRowInt64("Id", 5), 0);
    EXPECT_EQ(table.FindRowInt("id", 7), 1);
    EXPECT_EQ(table.FindRowString("Name", "Five"), 0);
    EXPECT_EQ(table.FindRowDouble("Ratio", 0.25), 1);
    EXPECT_EQ(table.FindRowInt64("Id", 6), -1);
    EXPECT_EQ(table.FindRowInt64("nope", 5), -1);
    // With a list of candidates, the first match in list order wins, and the result is the table's
    // row number: 2, not the position 0 in the list.
    CTableRowArray subset;
    subset.FromString("2;1");
    EXPECT_EQ(table.FindRowInt64("Id", 5, &subset), 2);
    EXPECT_EQ(table.FindRowInt64At(0, 5, &subset), 2);

    CTableRowArray out;
    // The marker 99 shows that a search in an unknown column leaves the output as it was, whereas
    // a search in a known column replaces it.
    out.FromString("99");
    table.FindRowsInt64("nope", 5, out, 0);
    EXPECT_EQ(out.ToString(), "99");
    table.FindRowsInt64("Id", 5, out, 0);
    EXPECT_EQ(out.ToString(), "0;2");
    table.FindRowsInString("Name", "five", subset, out, -1);
    EXPECT_EQ(out.ToString(), "2");

    // A lookup finds the first row with the key and reads the other column there. A missing key
    // and a missing result column both give an empty string or 0, so callers can't tell these from
    // a stored empty value.
    EXPECT_EQ(table.LookupStringByInt64("Id", 7, "Name"), "seven");
    EXPECT_EQ(table.LookupStringByInt64("Id", 8, "Name"), "");
    EXPECT_EQ(table.LookupStringByInt64("Id", 7, "nope"), "");
    EXPECT_EQ(table.LookupInt64ByString("Name", "SEVEN", "Id"), 7);
    EXPECT_EQ(table.LookupDoubleByInt("Id", 7, "Ratio"), 0.25);
    EXPECT_EQ(table.LookupIntByDouble("Ratio", 0.25, "Id"), 7);
    EXPECT_EQ(table.LookupIntByString("Name", "none", "Id"), 0);
}

TEST(DataTable, CopiesTablesAndRows)
{
    CDataTable source = Fetched({{1, "a"}, {2, "b"}, {3, "c"}});
    source.AddKeyColumn("Id");
    source.SetColumnDefaultString("Name", "dflt");
    source.CreateIndex("Id");
    // Gives the source a modified cell, a kept deleted key (3) and a row id, so the copy has more
    // than plain values to carry over.
    source.SetString(0, "Name", "A");
    source.RemoveRows(2, 1);
    source.SetLastInsertRowId(8);

    CDataTable copy(source);
    EXPECT_EQ(copy.GetRowCount(), 2);
    EXPECT_EQ(copy.GetLastInsertRowId(), 8);
    EXPECT_EQ(copy.GetCellState(0, 1), 1);
    EXPECT_TRUE(copy.HasIndexAt(0));
    EXPECT_TRUE(copy.IsKeyColumnAt(0));
    EXPECT_EQ(std::get<const CInt64Array*>(copy.GetDeletedKeys("Id"))->GetAt(0), 3);
    // The new row takes the default 0 as its Id. Finding 0 at row 2 shows that the copy's index is
    // its own and still maintained.
    copy.AddRows(1);
    EXPECT_EQ(copy.GetString(2, "Name"), "dflt");
    EXPECT_EQ(copy.FindRowInt64("Id", 0), 2); // the copied index follows new rows

    CDataTable structure;
    // Copies columns, defaults and key columns but no rows.
    source.CopyStructureTo(structure);
    EXPECT_EQ(structure.GetRowCount(), 0);
    EXPECT_EQ(structure.GetColumnCount(), 2);
    EXPECT_TRUE(structure.IsKeyColumnAt(0));
    structure.AddRows(1);
    EXPECT_EQ(structure.GetString(0, "Name"), "dflt");

    // Rows copy by column name; different types copy nothing for that pair.
    CDataTable target;
    target.AddColumn("NAME", CDataColumn::TypeString);
    target.AddColumn("Id", CDataColumn::TypeString);
    // Ten rows are asked for but two exist, so the count is cut to those. The Id columns differ in
    // type, so the cells of the new rows stay empty there and join to a single comma.
    target.AppendRows(source, 0, 10);
    EXPECT_EQ(target.GetRowCount(), 2);
    EXPECT_EQ(target.JoinColumn("Name", ','), "A,b");
    EXPECT_EQ(target.JoinColumn("Id", ','), ",");
    EXPECT_EQ(target.GetRowState(0), 2);
    // Row 2 is just past the source's last row, so nothing is appended and nothing throws.
    target.AppendRows(source, 2, 1);
    EXPECT_EQ(target.GetRowCount(), 2);
    CTableRowArray rows;
    // A row list is followed literally, including order and repeats, which appends b, b and A.
    rows.FromString("1;1;0");
    target.AppendRowList(source, rows);
    EXPECT_EQ(target.JoinColumn("Name", ','), "A,b,b,b,A");
    target.AcceptChanges();
    // The copied names are the same as those present, so no state rises; the next call puts "A"
    // over "b" and marks row 1.
    target.CopyRows(source, 0, 0, 2);
    EXPECT_EQ(target.GetRowState(0), 0);
    target.CopyRows(source, 0, 1, 1);
    EXPECT_EQ(target.GetRowState(1), 1);
    // Rows 4 and 5 are asked for in a table of 5 rows. Unlike AppendRows, CopyRows doesn't shorten
    // the range but copies nothing.
    target.CopyRows(source, 0, 4, 2); // does not fit: nothing
    EXPECT_EQ(target.GetString(4, "Name"), "A");
}

TEST(DataTable, FindsAfterASortReturnTheMovedRows)
{
    CDataTable table = Fetched({{30, "c"}, {10, "a"}, {20, "b"}, {10, "a2"}});
    // The indexes are built before the rows move, so the later finds work only if CopyRows keeps
    // them up to date.
    table.CreateIndex("Id");
    table.CreateIndex("Name");
    CTableRowArray order;
    order.FromString("0;1;2;3");
    table.GetColumnAt(0).SortRows(order, 1);
    // The sort yields just a list of row numbers, so the rows are gathered in a second table and
    // copied back. Writing straight into the same table would overwrite rows that are still to be
    // read.
    CDataTable scratch;
    table.CopyStructureTo(scratch);
    scratch.AddRows(table.GetRowCount());
    for (int64_t i = 0; i < order.GetSize(); ++i) scratch.CopyRows(table, int64_t(order[i]), i, 1);
    table.CopyRows(scratch, 0, 0, table.GetRowCount());

    EXPECT_EQ(table.JoinColumn("Id", ','), "10,10,20,30");
    EXPECT_EQ(table.FindRowInt64("Id", 30), 3);
    EXPECT_EQ(table.FindRowString("Name", "b"), 2);
    CTableRowArray out;
    table.FindRowsInt64("Id", 10, out, 0);
    std::vector<uint64_t> rows(out.begin(), out.end());
    // Two rows share key 10 and the order in which the index returns them isn't relied on, so they
    // are sorted before the comparison.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<uint64_t>{0, 1}));
    EXPECT_EQ(table.GetCellState(3, 0), 1); // the value at row 3 changed from 10 to 30
    EXPECT_EQ(table.GetCellState(2, 0), 0); // 20 stayed at row 2
}
