/*
 * Checks the paths and walks that CGroupTrees derives from tables of child and parent ids. Rebuild
 * takes one table each for terminals, users and cameras, and a query names the tree it wants.
 * GetPathName gets its names through a callback in the middle of its work, so a rebuild can fall
 * between its steps, from inside the callback or from another thread. The tests require each
 * answer to match one state of the tree, never a mixture of two.
 */
#include "GroupTrees.h"

#include "DataTable.h"
#include "Int64Array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <thread>

namespace {

// A parent id of 0 puts a row at the top level. Rows keep the order given here, and a child may
// come before its parent, as 3 does before 2 in kNested.
CDataTable TreeRows(const char* idColumn, std::initializer_list<std::pair<int64_t, int64_t>> rows)
{
    CDataTable table;
    const int64_t id = table.AddColumnOfType(idColumn, "int");
    const int64_t parent = table.AddColumnOfType("ParentId", "int");
    for (const auto& [child, parentId] : rows)
    {
        const int64_t row = table.AddRows(1);
        table.SetInt64At(row, id, child);
        table.SetInt64At(row, parent, parentId);
    }
    return table;
}

// The names of exactly the ids asked for, as the path query reads them.
CDataTable Names(const CInt64Array& ids)
{
    static const std::map<int64_t, const char*> kNames{{1, "G1"}, {2, "G2"}, {3, "T3"}, {10, "U10"}};
    CDataTable names;
    const int64_t key = names.AddColumnOfType("TerminalId", "int");
    const int64_t value = names.AddColumnOfType("Value", "text");
    for (int64_t i = 0; i < ids.GetCount(); ++i)
    {
        const auto found = kNames.find(ids[i]);
        // An unknown id gets no row at all, rather than a row with an empty name.
        if (found == kNames.end()) continue;
        const int64_t row = names.AddRows(1);
        names.SetInt64At(row, key, found->first);
        names.SetStringAt(row, value, found->second);
    }
    return names;
}

// Here 3 lies under 2 and 2 under 1, which gives G1\G2\T3; in kFlat 3 stands at the top and its
// path is just T3. A mixture of both would show as some other text, such as G2\T3.
const CDataTable kNested = TreeRows("TerminalId", {{3, 2}, {1, 0}, {2, 1}});
const CDataTable kFlat = TreeRows("TerminalId", {{3, 0}, {1, 0}, {2, 1}});
const CDataTable kUsers = TreeRows("UserId", {{10, 0}});

TEST(GroupTrees, APathComesFromOneTreeWhenARebuildFallsBetweenItsSteps)
{
    CGroupTrees trees;
    trees.Rebuild(kNested, kUsers, CDataTable());
    const std::string path = trees.GetPathName(
        CGroupTrees::TerminalTree, 3,
        [&](const CInt64Array& ids) {
            // The tree changes after the ids were collected but before their names are joined.
            // This can return only if GetPathName holds no lock here that Rebuild would wait for.
            trees.Rebuild(kFlat, kUsers, CDataTable());
            return Names(ids);
        },
        "TerminalId", "Value");
    EXPECT_EQ(path, "G1\\G2\\T3");
    EXPECT_EQ(trees.GetPathName(CGroupTrees::TerminalTree, 3, Names, "TerminalId", "Value"), "T3");
    EXPECT_EQ(trees.GetPathName(CGroupTrees::TerminalTree, 42, Names, "TerminalId", "Value"), "");
}

TEST(GroupTrees, ReadersMeetWholeTreesWhileAnotherThreadRebuilds)
{
    CGroupTrees trees;
    trees.Rebuild(kNested, kUsers, CDataTable());
    std::atomic<bool> done{false};
    std::thread rebuilder([&] {
        for (int i = 0; i < 200; ++i) trees.Rebuild(i % 2 ? kNested : kFlat, kUsers, CDataTable());
        done = true;
    });
    int reads = 0;
    // The second condition forces at least one read even when the rebuilder finishes before this
    // loop begins.
    while (!done || reads == 0)
    {
        const std::string path = trees.GetPathName(CGroupTrees::TerminalTree, 3, Names, "TerminalId", "Value");
        ASSERT_TRUE(path == "G1\\G2\\T3" || path == "T3") << path;
        ++reads;
    }
    rebuilder.join();
}

TEST(GroupTrees, CameraTreeWalksInPreOrder)
{
    CGroupTrees trees;
    // 1 (group) holds 2 (group, holding 4) and 3; 5 stands at the top level after 1.
    trees.Rebuild(CDataTable(), CDataTable(), TreeRows("CameraId", {{1, 0}, {2, 1}, {3, 1}, {5, 0}, {4, 2}}));

    CInt64Array ids;
    trees.GetDescendants(CGroupTrees::CameraTree, 1, ids);
    // The start node is left out, and 4 comes before 3 because the walk finishes the branch of 2
    // first, although 4 is the last row of the table.
    ASSERT_EQ(ids.GetCount(), 3);
    EXPECT_EQ(ids[0], 2);
    EXPECT_EQ(ids[1], 4);
    EXPECT_EQ(ids[2], 3);

    const auto oneOf = [](std::initializer_list<int64_t> wanted) {
        return [wanted](int64_t id) { return std::find(wanted.begin(), wanted.end(), id) != wanted.end(); };
    };
    // Starting from 0 the walk covers the whole tree in the order 1, 2, 4, 3, 5, so 4 is the first
    // of the three wanted ids to be met.
    EXPECT_EQ(trees.FindFirst(CGroupTrees::CameraTree, 0, oneOf({3, 4, 5})), 4);
    EXPECT_EQ(trees.FindFirst(CGroupTrees::CameraTree, -7, oneOf({5})), 5);
    EXPECT_EQ(trees.FindFirst(CGroupTrees::CameraTree, 2, oneOf({2, 4})), 2) << "the start node itself counts";
    // The walk stays within the branch of its start: below 2 there is only 4, so 3 and 5 are not
    // reached.
    EXPECT_EQ(trees.FindFirst(CGroupTrees::CameraTree, 2, oneOf({3, 5})), -1);
    EXPECT_EQ(trees.FindFirst(CGroupTrees::CameraTree, 99, oneOf({99})), -1) << "not in the tree";
    EXPECT_EQ(trees.FindFirst(CGroupTrees::TerminalTree, 0, oneOf({4})), -1) << "each kind its own tree";
}

}  // namespace
