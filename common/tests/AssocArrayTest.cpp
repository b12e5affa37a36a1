/*
 * Checks a table of strings whose cells lie in one flat list, row after row, under named columns.
 * Positions are given column first, then row, and names and values are matched without regard to
 * case. Most tests start from the same three-row table, so the expected indexes follow from its
 * layout.
 */
#include "AssocArray.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <strings.h>

namespace {

// Three columns wide, so cell = row * 3 + column. Rows 0 and 2 share a group that differs only in
// case.
AssocArray Terminals()
{
    return AssocArray({"Name", "Group", "Ip"}, {"press4", "Line2", "10.0.0.4",  //
                                                "Lathe", "line1", "10.0.0.7",   //
                                                "drill", "LINE2", "10.0.0.9"});
}

TEST(AssocArray, Counts)
{
    EXPECT_EQ(AssocArray().GetRowCount(), 0);
    EXPECT_EQ(AssocArray({"a", "b"}, {}).GetRowCount(), 0);
    EXPECT_EQ(AssocArray({}, {"x", "y"}).GetRowCount(), 0) << "no columns";
    EXPECT_EQ(Terminals().GetRowCount(), 3);

    AssocArray table({"a", "b"}, {});
    // An append that does not fill whole rows is refused entirely, not cut to the four cells that
    // would fit.
    table.AddRows({"1", "2", "3", "4", "5"});
    EXPECT_EQ(table.GetRowCount(), 0) << "5 cells are not whole rows of 2";
    table.AddRows({"1", "2", "3", "4"});
    EXPECT_EQ(table.GetRowCount(), 2);
    table.AddRows(Terminals());
    EXPECT_EQ(table.GetRowCount(), 2) << "other column count";
    // Only the column count has to agree; the names x and y play no part.
    table.AddRows(AssocArray({"x", "y"}, {"5", "6"}));
    EXPECT_EQ(table.GetAt(1, 2), "6");
    AssocArray empty;
    empty.AddRows({"1"});
    EXPECT_THROW(empty.GetCell(0), std::invalid_argument) << "nothing appended without columns";
}

TEST(AssocArray, LookupsIgnoreCase)
{
    const AssocArray table = Terminals();
    EXPECT_EQ(table.Lookup("NAME", "DRILL", "ip"), "10.0.0.9");
    EXPECT_EQ(table.Lookup("Name", "mill", "Ip"), "");
    EXPECT_EQ(table.Lookup("Nom", "drill", "Ip"), "");
    // Rows 0 and 2 both match; the first one wins.
    EXPECT_EQ(table.FindRow("group", "line2"), 0);
    EXPECT_EQ(table.GetValue("IP", 1), "10.0.0.7");
    EXPECT_EQ(table.GetValue("Nom", 1), "");
    EXPECT_EQ(table.GetFirstRowValue("name"), "press4");

    // The stale entry shows that the output list is replaced, not extended.
    std::vector<std::string> names{"stale"};
    table.FindAll("Group", "line2", "Name", names);
    EXPECT_EQ(names, (std::vector<std::string>{"press4", "drill"}));

    AssocArray selected({"old"}, {"x"});
    table.Select("group", "LINE2", selected);
    EXPECT_EQ(selected.GetColumnCount(), 3);
    ASSERT_EQ(selected.GetRowCount(), 2);
    EXPECT_EQ(selected.GetAt(2, 1), "10.0.0.9");
    // Without a match the columns are still copied and the earlier rows are cleared.
    table.Select("group", "line9", selected);
    EXPECT_EQ(selected.GetColumnCount(), 3);
    EXPECT_EQ(selected.GetRowCount(), 0);
}

TEST(AssocArray, SettersAndPositions)
{
    AssocArray table = Terminals();
    // Setters return the value they replace. Column 2 of row 1 is cell 1 * 3 + 2 = 5.
    EXPECT_EQ(table.SetAt(2, 1, "10.1.1.1"), "10.0.0.7");
    EXPECT_EQ(table.GetCell(5), "10.1.1.1");
    EXPECT_EQ(table.SetAt(0, 3, "x"), "") << "beyond the last row";
    EXPECT_EQ(table.SetAt(3, 0, "x"), "") << "beyond the last column";
    // Column 3 of row 0 would compute to cell 3, the start of row 1, so this shows the refused
    // write did not spill over.
    EXPECT_EQ(table.GetCell(3), "Lathe");
    EXPECT_EQ(table.SetValue("name", 2, "Drill"), "drill");
    EXPECT_EQ(table.SetValue("name", 3, "x"), "");
    EXPECT_EQ(table.SetValue("nom", 0, "x"), "");
    EXPECT_EQ(table.SetFirstRowValue("Group", "Line3"), 1);
    EXPECT_EQ(table.SetFirstRowValue("Nom", "x"), -1);
    EXPECT_EQ(AssocArray({"a"}, {}).SetFirstRowValue("a", "x"), -1);
    EXPECT_EQ(table.SetValueWhere("name", "LATHE", "ip", "10.2.2.2"), 1);
    EXPECT_EQ(table.SetValueWhere("name", "mill", "ip", "x"), -1);
    EXPECT_EQ(table.GetAt(2, 1), "10.2.2.2");

    // Reads outside the table throw, where the setters above return an empty string.
    EXPECT_THROW(table.GetCell(9), std::invalid_argument);
    EXPECT_THROW(table.GetCell(-1), std::invalid_argument);
    EXPECT_THROW(table.GetAt(0, 3), std::invalid_argument);
    EXPECT_THROW(table.GetAt(3, 0), std::invalid_argument);
    EXPECT_THROW(table.GetValue("name", 3), std::invalid_argument);
    EXPECT_THROW(table.GetColumnNameAt(3), std::invalid_argument);
}

TEST(AssocArray, SortKeepsRowsWholeAndEqualRowsInOrder)
{
    AssocArray table = Terminals();
    table.Append({}, {"spare"});  // cells short of a whole row stay at the end
    // The default order ignores case; by byte value "Lathe" would come before "drill".
    table.Sort();
    EXPECT_EQ(table.GetAt(0, 0), "drill");
    EXPECT_EQ(table.GetAt(0, 1), "Lathe");
    EXPECT_EQ(table.GetAt(0, 2), "press4");
    EXPECT_EQ(table.GetAt(2, 1), "10.0.0.7");
    EXPECT_EQ(table.GetCell(9), "spare");

    // The comparison receives row numbers. Here drill and press4 tie on their group, and drill
    // stands first from the previous sort.
    table.Sort([](const AssocArray& t, int a, int b) {
        return strcasecmp(t.GetAt(1, a).c_str(), t.GetAt(1, b).c_str());
    });
    EXPECT_EQ(table.GetAt(0, 0), "Lathe");
    EXPECT_EQ(table.GetAt(0, 1), "drill") << "equal rows keep their order";
    EXPECT_EQ(table.GetAt(0, 2), "press4");
}

}  // namespace
