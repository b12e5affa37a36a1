#include "GroupTrees.h"

#include "DataTable.h"
#include "Int64Array.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>

namespace {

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
        if (found == kNames.end()) continue;
        const int64_t row = names.AddRows(1);
        names.SetInt64At(row, key, found->first);
        names.SetStringAt(row, value, found->second);
    }
    return names;
}

const CDataTable kNested = TreeRows("TerminalId", {{3, 2}, {1, 0}, {2, 1}});
const CDataTable kFlat = TreeRows("TerminalId", {{3, 0}, {1, 0}, {2, 1}});
const CDataTable kUsers = TreeRows("UserId", {{10, 0}});

TEST(GroupTrees, APathComesFromOneTreeWhenARebuildFallsBetweenItsSteps)
{
    CGroupTrees trees;
    trees.Rebuild(kNested, kUsers);
    const std::string path = trees.GetPathName(
        CGroupTrees::TerminalTree, 3,
        [&](const CInt64Array& ids) {
            trees.Rebuild(kFlat, kUsers);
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
    trees.Rebuild(kNested, kUsers);
    std::atomic<bool> done{false};
    std::thread rebuilder([&] {
        for (int i = 0; i < 200; ++i) trees.Rebuild(i % 2 ? kNested : kFlat, kUsers);
        done = true;
    });
    int reads = 0;
    while (!done || reads == 0)
    {
        const std::string path = trees.GetPathName(CGroupTrees::TerminalTree, 3, Names, "TerminalId", "Value");
        ASSERT_TRUE(path == "G1\\G2\\T3" || path == "T3") << path;
        ++reads;
    }
    rebuilder.join();
}

}  // namespace
