/*
 * Checks that CTree builds a hierarchy from table rows of id and parent id, and that it can be
 * searched, moved, copied and taken apart. Helpers turn the id arrays into vectors, so whole walks
 * can be compared at once. Walks go in pre-order, a node before its children and siblings in added
 * order, so one list shows both structure and order. Further tests feed the build with cycles,
 * repeated ids and very deep chains, and the last one checks CTreeNode's links and ownership
 * directly.
 */
#include "DataTable.h"
#include "Int64Array.h"
#include "Tree.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

std::vector<int64_t> Ids(const CInt64Array& ids) { return std::vector<int64_t>(ids.begin(), ids.end()); }

// A tree table of (TerminalId, ParentId) rows.
CDataTable TreeTable(const std::vector<std::pair<int64_t, int64_t>>& rows)
{
    CDataTable table(0);
    table.AddColumn("TerminalId", 3);
    table.AddColumn("ParentId", 3);
    for (auto [id, parent] : rows)
    {
        // AddRows returns the index of the new row, which the two setters then fill.
        int64_t row = table.AddRows(1);
        table.SetInt64(row, "TerminalId", id);
        table.SetInt64(row, "ParentId", parent);
    }
    return table;
}

// The node itself is not in the result. An id without children gives an empty list.
std::vector<int64_t> Descendants(const CTree& tree, int64_t id)
{
    CInt64Array ids;
    tree.GetDescendants(id, ids);
    return Ids(ids);
}

// The chain starts with the node itself and climbs to the root, whose id is 0. An unknown id gives
// an empty list.
std::vector<int64_t> Ancestors(const CTree& tree, int64_t id)
{
    CInt64Array ids;
    tree.GetAncestors(id, ids);
    return Ids(ids);
}

struct ExampleTree : ::testing::Test
{
    // Gives 0 -> 1 -> 2 -> 4 with 3 as a second child of the root. Row 5 names a parent 7 that no
    // row defines, so it is not placed.
    void SetUp() override { tree.Build(TreeTable({{1, 0}, {2, 1}, {3, 0}, {4, 2}, {5, 7}}), "ParentId", "TerminalId"); }
    CTree tree;
};

TEST_F(ExampleTree, BuildsFromRows)
{
    EXPECT_EQ(tree.GetParentColumn(), "ParentId");
    EXPECT_EQ(tree.GetIdColumn(), "TerminalId");
    EXPECT_EQ(Descendants(tree, 0), (std::vector<int64_t>{1, 2, 4, 3}));
    EXPECT_EQ(Ancestors(tree, 4), (std::vector<int64_t>{4, 2, 1, 0}));
    EXPECT_EQ(Ancestors(tree, 0), (std::vector<int64_t>{0}));
    EXPECT_EQ(tree.FindNode(0), tree.GetRoot());
    EXPECT_EQ(tree.FindNode(5), nullptr) << "a row below an unknown parent is left out";
    EXPECT_TRUE(Ancestors(tree, 99).empty());

    const std::tuple<int64_t, int64_t, bool> descendantCases[] = {{1, 4, true}, {4, 1, false}, {1, 1, false}, {99, 1, false}, {0, 3, true}};
    for (auto [ancestor, id, expected] : descendantCases)
        EXPECT_EQ(tree.IsDescendant(ancestor, id), expected) << ancestor << " " << id;
}

TEST_F(ExampleTree, AncestorsOfEachMatchTheirOneByOneLookups)
{
    CInt64Array ids;
    // Holds 4 twice and the unknown 99, so three chains come back for five ids.
    for (const int64_t id : {4, 0, 3, 99, 4}) ids.Add(id);
    const auto chains = tree.GetAncestorsOfEach(ids);
    EXPECT_EQ(chains.size(), 3u) << "99 is not in the tree";
    for (const int64_t id : {4, 0, 3}) EXPECT_EQ(Ids(chains.at(id)), Ancestors(tree, id)) << id;

    ASSERT_NE(tree.AddNode(8, 3), nullptr);
    // Puts a second node 4 under 0 -> 3 -> 8. The first one in pre-order is still the one below 2,
    // so its chain is expected.
    ASSERT_NE(tree.AddNode(4, 8), nullptr);
    ids.RemoveAll();
    ids.Add(4);
    EXPECT_EQ(Ids(tree.GetAncestorsOfEach(ids).at(4)), (std::vector<int64_t>{4, 2, 1, 0}))
        << "a repeated id resolves to its first node in pre-order, as FindNode does";
}

TEST_F(ExampleTree, MovesAndRemovesNodes)
{
    EXPECT_EQ(tree.MoveNode(2, 99), nullptr);
    // A node that is already in place returns its parent, while a real move returns the moved
    // node. Null means that the move was refused.
    EXPECT_EQ(tree.MoveNode(1, 0), tree.GetRoot()) << "already there";
    EXPECT_EQ(tree.MoveNode(0, 3), tree.FindNode(3)) << "the root has no parent";
    EXPECT_EQ(tree.MoveNode(1, 4), nullptr) << "a move into its own subtree changes nothing";
    EXPECT_EQ(tree.MoveNode(1, 1), nullptr);
    EXPECT_EQ(Descendants(tree, 0), (std::vector<int64_t>{1, 2, 4, 3}));

    // Node 2 takes its child 4 along and becomes the child of 3.
    CTreeNode* moved = tree.MoveNode(2, 3);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->GetId(), 2);
    EXPECT_EQ(Descendants(tree, 0), (std::vector<int64_t>{1, 3, 2, 4}));
    EXPECT_EQ(Ancestors(tree, 4), (std::vector<int64_t>{4, 2, 3, 0}));

    EXPECT_EQ(tree.RemoveNode(0), nullptr) << "the root stays";
    // RemoveNode returns the next sibling. Null therefore has two meanings: the root was refused,
    // or the removed node was the last of its siblings, as with 3 below.
    CTreeNode* next = tree.RemoveNode(1);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetId(), 3);
    EXPECT_EQ(Descendants(tree, 0), (std::vector<int64_t>{3, 2, 4}));
    EXPECT_EQ(tree.RemoveNode(3), nullptr) << "last sibling";
    EXPECT_EQ(tree.GetRoot()->GetChildCount(), 0);

    EXPECT_EQ(tree.AddNode(8, 99), nullptr);
    ASSERT_NE(tree.AddNode(8, 0), nullptr);
    // The new node goes under the existing 8, so the walk shows the id twice.
    ASSERT_NE(tree.AddNode(8, 8), nullptr) << "an id already there is added again";
    EXPECT_EQ(Descendants(tree, 0), (std::vector<int64_t>{8, 8}));
}

TEST_F(ExampleTree, CopiesSubtrees)
{
    CTree copy;
    // A null target copies below the root. The source node itself is not copied, just what lies
    // under it, so no second 0 appears.
    copy.CopySubtree(nullptr, tree, 0);
    EXPECT_EQ(Descendants(copy, 0), (std::vector<int64_t>{1, 2, 4, 3}));
    EXPECT_EQ(Ancestors(copy, 4), (std::vector<int64_t>{4, 2, 1, 0}));
    // An unknown source id copies nothing and leaves the target as it was.
    copy.CopySubtree(copy.FindNode(3), tree, 99);
    EXPECT_EQ(Descendants(copy, 3), (std::vector<int64_t>{}));

    // Copying a subtree into itself takes a snapshot first.
    tree.CopySubtree(tree.FindNode(4), tree, 1);
    // Node 4 receives copies of 2 and 4, the nodes below 1. Reading the source while adding to it
    // would keep meeting the new nodes.
    EXPECT_EQ(Descendants(tree, 1), (std::vector<int64_t>{2, 4, 2, 4}));
}

TEST_F(ExampleTree, PathNames)
{
    CDataTable names(0);
    names.AddColumn("TerminalId", 3);
    names.AddColumn("Value", 1);
    for (auto [id, name] : std::vector<std::pair<int64_t, const char*>>{{1, "A"}, {2, "B"}, {4, "C"}})
    {
        int64_t row = names.AddRows(1);
        names.SetInt64(row, "TerminalId", id);
        names.SetString(row, "Value", name);
    }
    // The flag decides whether the node's own name ends the path. The root adds no part to it.
    EXPECT_EQ(tree.GetPathName(4, names, "TerminalId", "Value", false), "A\\B");
    EXPECT_EQ(tree.GetPathName(4, names, "TerminalId", "Value", true), "A\\B\\C");
    EXPECT_EQ(tree.GetPathName(99, names, "TerminalId", "Value", true), "");
    EXPECT_EQ(tree.GetPathName(99, names, "TerminalId", "Value", false), "");
    // Takes out the row of id 2. The missing name leaves an empty part between its two separators,
    // so the depth of the path still shows.
    names.RemoveRows(1, 1);
    EXPECT_EQ(tree.GetPathName(4, names, "TerminalId", "Value", true), "A\\\\C");
}

TEST(Tree, BuildOrderAndRepeats)
{
    CTree tree;
    // The child 2 comes before its parent 1, so the build cannot attach rows in one pass in their
    // given order.
    auto table = TreeTable({{2, 1}, {3, 0}, {1, 0}});
    tree.Build(table, "ParentId", "TerminalId");
    EXPECT_EQ(Descendants(tree, 0), (std::vector<int64_t>{3, 1, 2})) << "a child row before its parent row";
    // Build adds to what is there; Clear empties the tree but keeps the column names.
    tree.Build(table, "ParentId", "TerminalId");
    EXPECT_EQ(Descendants(tree, 0), (std::vector<int64_t>{3, 1, 2, 3, 1, 2}));
    tree.Clear();
    EXPECT_EQ(Descendants(tree, 0), (std::vector<int64_t>{}));
    EXPECT_EQ(tree.GetParentColumn(), "ParentId");
}

TEST(Tree, CyclicTablesEndTheirBuild)
{
    CTree tree;
    // A row with id 0, a self-parented row and a cycle 5 -> 6 -> 5 hanging off the top level.
    tree.Build(TreeTable({{0, 0}, {9, 9}, {5, 0}, {6, 5}, {5, 6}, {1, 0}}), "ParentId", "TerminalId");
    // The second 5 would sit below itself and is dropped, as is the row with the root's id. Node 9
    // is its own parent and cannot be reached from the root.
    EXPECT_EQ(Descendants(tree, 0), (std::vector<int64_t>{5, 6, 1}));
}

TEST(Tree, RepeatedIdsArePlacedOnce)
{
    // Each level names its id under both ids of the level above, twice over: copied per path,
    // 20 levels would make a million nodes.
    std::vector<std::pair<int64_t, int64_t>> rows{{1, 0}, {2, 0}};
    // Level 1 has the parents 1 and 2 and the ids 3, 4 and again 3; the last level ends at id 40.
    // Placing each id once gives 40 nodes.
    for (int64_t level = 1; level < 20; ++level)
        for (int64_t parent : {2 * level - 1, 2 * level})
            for (int64_t id : {2 * level + 1, 2 * level + 2, 2 * level + 1}) rows.emplace_back(id, parent);
    CTree tree;
    tree.Build(TreeTable(rows), "ParentId", "TerminalId");
    std::vector<int64_t> ids = Descendants(tree, 0);
    EXPECT_EQ(ids.size(), 40u);
    EXPECT_EQ(std::vector<int64_t>(ids.begin(), ids.begin() + 5), (std::vector<int64_t>{1, 3, 5, 7, 9}))
        << "an id stands where the walk first meets it";
    EXPECT_EQ(tree.FindNode(4)->GetParent()->GetId(), 1);

    CTree flat;
    // BuildChildren takes no column names, so a build from an empty table sets them first.
    flat.Build(TreeTable({}), "ParentId", "TerminalId");
    flat.BuildChildren(flat.GetRoot(), TreeTable({{7, 0}, {7, 0}, {8, 0}}), false);
    EXPECT_EQ(Descendants(flat, 0), (std::vector<int64_t>{7, 8}));
}

TEST(Tree, DeepChainsNeitherRecurseNorLeak)
{
    std::vector<std::pair<int64_t, int64_t>> rows;
    // Makes one chain of 20000 nodes. Building, searching, copying or freeing it with one call per
    // level could exhaust the stack.
    for (int64_t id = 1; id <= 20000; ++id) rows.emplace_back(id, id - 1);
    CTree tree;
    tree.Build(TreeTable(rows), "ParentId", "TerminalId");
    EXPECT_TRUE(tree.IsDescendant(1, 20000));
    CTree copy;
    copy.CopySubtree(nullptr, tree, 0);
    // Drops the whole copied chain at once. Null is the expected answer, since node 1 has no
    // sibling.
    EXPECT_EQ(copy.RemoveNode(1), nullptr);
}

}  // namespace

namespace {

TEST(TreeNode, KeepsChildrenInAddedOrder)
{
    CTreeNode parent(7);
    EXPECT_EQ(CTreeNode().GetId(), -1);
    CTreeNode* a = parent.AddChild(1);
    // Hands over a ready node. The parent owns it from here on, and the returned pointer is just
    // for access.
    CTreeNode* b = parent.AddChild(std::make_unique<CTreeNode>(2));
    CTreeNode* c = parent.AddChild(3);
    EXPECT_EQ(parent.GetChildCount(), 3);
    EXPECT_EQ(parent.GetFirstChild(), a);
    EXPECT_EQ(parent.GetLastChild(), c);
    EXPECT_EQ(b->GetPrevSibling(), a);
    EXPECT_EQ(b->GetNextSibling(), c);
    EXPECT_EQ(b->GetParent(), &parent);

    // Ownership comes back to the caller, so b stays valid for the checks below. Its neighbours a
    // and c are linked to each other.
    std::unique_ptr<CTreeNode> taken = parent.RemoveChild(b);
    ASSERT_EQ(taken.get(), b);
    EXPECT_EQ(b->GetParent(), nullptr);
    EXPECT_EQ(a->GetNextSibling(), c);
    EXPECT_EQ(c->GetPrevSibling(), a);
    EXPECT_EQ(parent.RemoveChild(b), nullptr) << "no longer a child";
    EXPECT_EQ(a->RemoveChild(c), nullptr) << "not this node's child";

    // DeleteChild destroys the node and returns the sibling after it, so a is not to be used from
    // here on.
    EXPECT_EQ(parent.DeleteChild(a), c);
    EXPECT_EQ(parent.DeleteChild(c), nullptr);
    EXPECT_EQ(parent.GetChildCount(), 0);
    EXPECT_EQ(parent.GetFirstChild(), nullptr);
    EXPECT_EQ(parent.GetLastChild(), nullptr);
}

}  // namespace
