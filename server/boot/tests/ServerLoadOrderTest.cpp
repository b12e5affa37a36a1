/*
 * Checks the order in which servers are listed by load. Small helpers build a load table and an id
 * list, and the sorted result is compared as text made of the ids.
 */
#include "DataTable.h"
#include "ServerLoadOrder.h"

#include <gtest/gtest.h>

namespace {

// The expected strings show these numbers: "3;1;2;4" means C, A, B, D.
constexpr int64_t A = 1, B = 2, C = 3, D = 4, X = 5, Y = 6, Z = 7;

CDataTable Loads(std::initializer_list<std::pair<int64_t, double>> rows)
{
    CDataTable table;
    table.AddColumn("ServerId", 3);
    table.AddColumn("Load", 6);
    for (const auto& [id, load] : rows)
    {
        const int64_t row = table.AddRows(1);
        table.SetInt64(row, "ServerId", id);
        table.SetDouble(row, "Load", load);
    }
    return table;
}

CTableIdArray Ids(std::initializer_list<int64_t> ids)
{
    CTableIdArray list;
    for (const int64_t id : ids) list.Add(id);
    return list;
}

TEST(ServerLoadOrder, LeastLoadedFirstThenTheMarkersLargestFirst)
{
    // Negative loads are markers and sort after real loads, nearest to zero first. C with 5 and A
    // with 10 therefore precede B with -1 and D with -2.
    const CDataTable loads = Loads({{A, 10}, {B, -1}, {C, 5}, {D, -2}, {X, -3}});
    EXPECT_EQ(LoadOrderedServerIds(loads, Ids({A, B, C, D}), nullptr).ToString(), "3;1;2;4");
    EXPECT_EQ(LoadOrderedServerIds(loads, Ids({X, D, B}), nullptr).ToString(), "2;4;5");
    // A server without a load row counts as load 0.
    EXPECT_EQ(LoadOrderedServerIds(loads, Ids({A, Z, B}), nullptr).ToString(), "7;1;2");
    EXPECT_GT(CompareServerLoad(loads, A, C), 0);
    // Neither server has a load row, so both count as 0 and compare equal.
    EXPECT_EQ(CompareServerLoad(loads, Z, Y), 0);
}

TEST(ServerLoadOrder, EqualLoadsFollowThePreferenceList)
{
    const CDataTable loads = Loads({{X, 2}, {Y, 2}, {Z, 2}, {A, 1}});
    const CTableIdArray preference = Ids({Y, X});
    // Y and X follow the preference list; Z is not in it and comes last, although it stood before
    // Y in the input.
    EXPECT_EQ(LoadOrderedServerIds(loads, Ids({X, Z, Y}), &preference).ToString(), "6;5;7");
    // Without a preference, equal loads keep their order; the load still comes first.
    EXPECT_EQ(LoadOrderedServerIds(loads, Ids({X, Z, Y}), nullptr).ToString(), "5;7;6");
    // A is not in the preference list but leads with load 1, because preference only settles ties.
    EXPECT_EQ(LoadOrderedServerIds(loads, Ids({X, Z, Y, A}), &preference).ToString(), "1;6;5;7");
}

TEST(ServerLoadOrder, ShortListsComeBackUnchangedWithTheirSeparator)
{
    const CDataTable loads = Loads({{A, 3}});
    CTableIdArray one = Ids({A});
    one.SetSeparator(',');
    EXPECT_EQ(LoadOrderedServerIds(loads, one, nullptr).ToString(), "1");
    EXPECT_EQ(LoadOrderedServerIds(loads, CTableIdArray(), nullptr).GetSize(), 0);
    CTableIdArray two = Ids({A, B});
    two.SetSeparator(',');
    // B with load 1 moves ahead of A with 3. The result takes over the comma, and the checks below
    // show that the input list keeps its own order.
    const CTableIdArray sorted = LoadOrderedServerIds(Loads({{A, 3}, {B, 1}}), two, nullptr);
    EXPECT_EQ(sorted.ToString(), "2,1");
    EXPECT_EQ(two.ToString(), "1,2");
}

}  // namespace
