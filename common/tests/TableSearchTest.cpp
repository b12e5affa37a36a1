/*
 * Checks searching, selecting, sorting and pivoting on CDataTable with small tables whose results
 * can be worked out by hand. The helpers turn literal lists into the row lists and conditions that
 * the calls take, and a row list back into a vector for comparison. The search and select tests
 * share a fixture that fills eight rows before each test. The sort and pivot tests build their own
 * tables, and the sort test checks cell states against a copy taken before sorting.
 */
#include "DataTable.h"
#include "SqlVariableArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<uint64_t> List(const CTableRowArray& rows) { return std::vector<uint64_t>(rows.begin(), rows.end()); }

CTableRowArray Rows(std::initializer_list<uint64_t> rows)
{
    CTableRowArray list;
    for (uint64_t row : rows) list.Add(row);
    return list;
}

CSqlVariable Text(const char* name, const char* value)
{
    CSqlVariable v;
    v.SetString(name, value);
    return v;
}

CSqlVariable Int(const char* name, int32_t value) { return CSqlVariable(name, value); }

CSqlVariable Untyped(const char* name)
{
    // Only the name is set, so the condition has no value type; the search test expects it to
    // match no row.
    CSqlVariable v;
    v.SetName(name);
    return v;
}

CSqlVariableArray Conditions(std::initializer_list<CSqlVariable> conditions)
{
    CSqlVariableArray array;
    array.assign(conditions);
    return array;
}

// Id 0..7, Group = Id % 3, Name "n" + Id, Ratio = Id / 2 (whole).
struct SearchTable : ::testing::Test
{
    void SetUp() override
    {
        table.AddColumn("Id", 3);
        table.AddColumn("Group", 2);
        table.AddColumn("Name", 1);
        table.AddColumn("Ratio", 6);
        table.AddEmptyRows(8);
        for (int id = 0; id < 8; ++id)
        {
            table.SetInt64(id, "Id", id);
            table.SetInt(id, "Group", id % 3);
            table.SetString(id, "Name", "n" + std::to_string(id));
            // The division runs on integers before the conversion, so rows 4 and 5 both hold 2.0.
            table.SetDouble(id, "Ratio", id / 2);
        }
        table.AcceptChanges();
    }
    CDataTable table;
};

TEST_F(SearchTable, FindsRowsByConditions)
{
    const CTableRowArray subset = Rows({7, 4, 1});
    const CTableRowArray twoSubset = Rows({5, 1});
    using Search = std::function<void(CTableRowArray&)>;
    const CSqlVariableArray groupAndRatio = Conditions({Int("Group", 1), CSqlVariable("Ratio", 2.0)});
    // Group 2 matches rows 2 and 5, N1 matches row 1 despite the capital, and n5 matches row 5
    // again, which is listed once. Holding only the first condition to the subset 7, 4, 1 drops
    // row 2, while row 5 still comes in through its name.
    const CSqlVariableArray anyOf = Conditions({Int("Group", 2), Text("Name", "N1"), Text("Name", "n5")});
    const CSqlVariableArray group1 = Conditions({Int("Group", 1)});
    // Matches rows 1 and 2. Joined with the subset 5, 1 in mode 1 this gives 1, 2, 5, so row 5 is
    // kept although no condition matches it.
    const CSqlVariableArray names12 = Conditions({Text("Name", "n1"), Text("Name", "n2")});
    const CSqlVariableArray untyped = Conditions({Untyped("Id")});
    const CSqlVariableArray idAsText = Conditions({Text("Id", "3")});
    // A maximum of -1 sets no limit, and 0 gives an empty result. The any search counts the limit
    // per condition: with 1, the conditions give 2, 1 and 5, so three rows come back.
    struct Case
    {
        const char* name;
        Search search;
        std::vector<uint64_t> expected;
    } cases[] = {
        {"all", [&](auto& out) { table.FindRowsAll(groupAndRatio, out, -1); }, {4}},
        {"all, max 0", [&](auto& out) { table.FindRowsAll(groupAndRatio, out, 0); }, {}},
        {"all in subset keeps its order", [&](auto& out) { table.FindRowsAllIn(group1, &subset, out, -1); }, {7, 4, 1}},
        {"all in subset, max 2", [&](auto& out) { table.FindRowsAllIn(group1, &subset, out, 2); }, {7, 4}},
        {"any: ascending, each row once", [&](auto& out) { table.FindRowsAny(anyOf, nullptr, out, -1); }, {1, 2, 5}},
        {"any, max 1 per condition", [&](auto& out) { table.FindRowsAny(anyOf, nullptr, out, 1); }, {1, 2, 5}},
        {"any: subset for the leading one only", [&](auto& out) { table.FindRowsAny(anyOf, &subset, out, -1); }, {1, 5}},
        {"mode 1 joins subset and matches", [&](auto& out) { table.FindRows(1, true, names12, &twoSubset, out, -1); }, {1, 2, 5}},
        {"mode 0 all", [&](auto& out) { table.FindRows(0, false, group1, &subset, out, -1); }, {7, 4, 1}},
        {"other modes leave the list", [&](auto& out) { table.FindRows(2, false, group1, nullptr, out, -1); }, {99}},
        {"a value without type finds nothing", [&](auto& out) { table.FindRowsAll(untyped, out, -1); }, {}},
        {"text converted by the column", [&](auto& out) { table.FindRowsAll(idAsText, out, -1); }, {3}},
    };
    for (const auto& c : cases)
    {
        // The 99 shows whether a search replaces the list: it has to be gone after modes 0 and 1
        // and still be there after mode 2.
        CTableRowArray out = Rows({99});
        c.search(out);
        EXPECT_EQ(List(out), c.expected) << c.name;
    }

    table.CreateIndex("Id");
    CTableRowArray out;
    table.FindRowsAll(Conditions({Int("Group", 1), CSqlVariable("Id", int64_t(4))}), out, -1);
    EXPECT_EQ(List(out), (std::vector<uint64_t>{4}));

    // An empty condition list is an error, not a match for every row. An unknown column is an
    // error even behind a valid condition.
    EXPECT_THROW(table.FindRowsAll(CSqlVariableArray(), out, -1), std::invalid_argument);
    EXPECT_THROW(table.FindRowsAny(Conditions({Int("Group", 1), Int("Missing", 1)}), nullptr, out, -1),
                 std::invalid_argument);
}

TEST_F(SearchTable, SelectsRowsAndColumns)
{
    CDataTable result;
    const std::vector<std::string> columns{"name", "Id"};
    // Select returns false on success. Column names match without regard to case, the result takes
    // the table's spelling and the requested order, and source rows 1, 4, 7 become rows 0, 1, 2.
    EXPECT_FALSE(table.Select(Conditions({Int("Group", 1)}), &columns, result));
    ASSERT_EQ(result.GetColumnCount(), 2);
    EXPECT_EQ(result.GetColumnName(0), "Name");
    EXPECT_EQ(result.GetColumnTypeAt(1), 3);
    ASSERT_EQ(result.GetRowCount(), 3);
    EXPECT_EQ(result.GetString(2, "Name"), "n7");
    EXPECT_EQ(result.GetInt64(1, "Id"), 4);

    EXPECT_FALSE(table.Select(Conditions({Int("Group", 9)}), nullptr, result));
    EXPECT_EQ(result.GetColumnCount(), 4);
    EXPECT_EQ(result.GetRowCount(), 0);

    const std::vector<std::string> missing{"Id", "Nope"};
    // One unknown name fails the whole call and leaves the result without columns, even though Id
    // exists.
    EXPECT_TRUE(table.Select(Conditions({Int("Group", 1)}), &missing, result));
    EXPECT_EQ(result.GetColumnCount(), 0);
}

// Every cell's state after a sort: raised to modified exactly where the value at its position
// changed; states never fall, so added cells stay added.
void ExpectSortStates(const CDataTable& before, const CDataTable& after)
{
    for (int64_t row = 0; row < after.GetRowCount(); ++row)
        for (int64_t c = 0; c < after.GetColumnCount(); ++c)
        {
            const int changed = before.GetStringAt(row, c) != after.GetStringAt(row, c) ? 1 : 0;
            const int expected = std::max<int>(before.GetCellState(row, c), changed);
            EXPECT_EQ(after.GetCellState(row, c), expected) << row << "," << c;
        }
}

TEST(TableSort, SortsRowsAndMarksOnlyChangedCells)
{
    CDataTable table;
    table.AddColumn("Id", 3);
    table.AddColumn("Name", 1);
    const std::pair<int64_t, const char*> rows[] = {{3, "c"}, {1, "a"}, {2, "b"}, {1, "a"}, {5, "e"}};
    table.AddEmptyRows(5);
    for (int64_t r = 0; r < 5; ++r)
    {
        table.SetInt64(r, "Id", rows[r].first);
        table.SetString(r, "Name", rows[r].second);
    }
    table.AcceptChanges();
    // Added after AcceptChanges, so this row alone starts in the added state. Its Id is not set
    // and reads as 0, which puts it first in the ascending sort.
    int64_t added = table.AddRows(1);
    table.SetString(added, "Name", "z");

    // Sorting works in place, so a copy is needed to see which positions changed. Position 1 holds
    // (1, a) before and after and must stay unmarked, while position 0 goes from (3, c) to (0, z).
    CDataTable before(table);
    table.SortByColumn("Id", 1);
    EXPECT_EQ(table.JoinColumn("Id", ','), "0,1,1,2,3,5");
    EXPECT_EQ(table.JoinColumn("Name", ','), "z,a,a,b,c,e");
    ExpectSortStates(before, table);

    before = table;
    table.SortByColumn("Name", 0);
    EXPECT_EQ(table.JoinColumn("Name", ','), "z,e,c,b,a,a");
    ExpectSortStates(before, table);

    before = table;
    // The comparer gets row numbers, not values, and a negative answer puts the first row ahead.
    table.Sort([](const CDataTable& t, uint64_t a, uint64_t b) {
        return t.GetStringAt(int64_t(a), 1).compare(t.GetStringAt(int64_t(b), 1));
    });
    EXPECT_EQ(table.JoinColumn("Name", ','), "a,a,b,c,e,z");
    ExpectSortStates(before, table);

    before = table;
    table.SortByColumn("Missing", 0);
    table.SortByColumn("Missing", [](const CDataColumn&, uint64_t, uint64_t) { return 1; });
    EXPECT_EQ(table.JoinColumn("Name", ','), "a,a,b,c,e,z");
}

TEST(TablePivot, TurnsNameValueRowsIntoColumns)
{
    CDataTable source;
    source.AddColumn("ServerId", 3);
    source.AddColumn("Attribute", 1);
    source.AddColumn("Value", 1);
    source.AddColumn("Rank", 3);
    const std::tuple<int64_t, const char*, const char*> rows[] = {{1, "Host", "a"}, {1, "Port", "b"}, {2, "Host", "c"}, {1, "Host", "d"}};
    for (auto [id, attribute, value] : rows)
    {
        int64_t row = source.AddRows(1);
        source.SetInt64(row, "ServerId", id);
        source.SetString(row, "Attribute", attribute);
        source.SetString(row, "Value", value);
        source.SetInt64(row, "Rank", row);
    }

    CDataTable pivot;
    const std::vector<std::string> onlyValue{"Value"};
    source.PivotQualified(pivot, "ServerId", "Attribute", &onlyValue);
    // ServerId plus one column per attribute, and one row per distinct ServerId. Server 1 has Host
    // twice, a and then d, so d remains.
    ASSERT_EQ(pivot.GetColumnCount(), 3);
    EXPECT_EQ(pivot.GetColumnName(1), "Host.Value");
    EXPECT_EQ(pivot.GetColumnName(2), "Port.Value");
    EXPECT_EQ(pivot.GetColumnTypeAt(0), 3);
    ASSERT_EQ(pivot.GetRowCount(), 2);
    EXPECT_EQ(pivot.GetInt64(0, "ServerId"), 1);
    EXPECT_EQ(pivot.GetString(0, "Host.Value"), "d") << "a later row overwrites";
    EXPECT_EQ(pivot.GetString(0, "Port.Value"), "b");
    EXPECT_EQ(pivot.GetString(1, "Host.Value"), "c");

    // The null list takes both Value and Rank, which land in one column per attribute. Value makes
    // it a text column, then Rank overwrites the cell; the last Host row of server 1 is row 3,
    // hence "3".
    source.Pivot(pivot, "ServerId", "Attribute", true, nullptr);
    EXPECT_EQ(pivot.GetColumnCount(), 3) << "plain names: the value and rank columns share the name";
    EXPECT_EQ(pivot.GetColumnTypeAt(1), 1);
    EXPECT_EQ(pivot.GetString(0, "Host"), "3") << "the rank copied last, converted to the column's type";

    CDataTable target;
    target.AddColumn("N", 3);
    target.AddRows(1);
    source.SetString(0, "Value", "12abc");
    // Text copied into a 64-bit column keeps its leading number, 12 out of 12abc. An unknown
    // source column, as in the next copy, leaves the target cell alone.
    target.CopyCell(source, 0, "value", 0, "n");
    EXPECT_EQ(target.GetInt64(0, "N"), 12);
    target.CopyCell(source, 0, "missing", 0, "N");
    EXPECT_EQ(target.GetInt64(0, "N"), 12);
}

}  // namespace
