/*
 * Exercises the tree control and the view that holds it on small trees built in memory, with no
 * server involved. Most tests make records with Record, hand each one to InsertNode as a
 * unique_ptr, and then check the shape, order or text of the tree; Children gives the texts one
 * level below a node in their current order. The two tests that depend on geometry resize and show
 * their widget first, because item rectangles and layouts are read from it. The widgets are real
 * Qt widgets, so a QApplication must exist before the tests run.
 */
#include "CorviskTreeCtrl.h"
#include "TreeIds.h"
#include "TreeViewEx.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

std::unique_ptr<TREEITEMDATA> Record(uint32_t kind, const std::string& name, int64_t id, bool sortByName = true)
{
    auto data = std::make_unique<TREEITEMDATA>();
    data->Kind = kind;
    data->Name = name;
    data->Id = id;
    data->SortByName = sortByName;
    return data;
}

// A null parent stands for the invisible root, so the same call lists the top-level nodes. Only
// direct children are read, never deeper ones.
std::vector<std::string> Children(const CTreeCtrlEx& tree, HTREEITEM parent)
{
    std::vector<std::string> texts;
    QTreeWidgetItem* top = parent ? parent : tree.invisibleRootItem();
    for (int i = 0; i < top->childCount(); ++i) texts.push_back(tree.GetNodeText(top->child(i)));
    return texts;
}

TEST(TreeCtrlExTest, SortsByKindThenByNameWhereTheNodesAskForIt)
{
    CTreeCtrlEx tree(nullptr, 1364);
    HTREEITEM client = tree.InsertNode("DC", Record(KIND_DISPLAY_CLIENT, "DC", 1), 0, nullptr);
    // These two records switch SortByName off, so sorting must leave them as inserted: zeta stays
    // ahead of alpha. The same two names below the folder keep the default of true and do change
    // places.
    tree.InsertNode("zeta", Record(KIND_TERMINAL_SERVER, "zeta", 2, false), 0, client);
    tree.InsertNode("alpha", Record(KIND_TERMINAL_SERVER, "alpha", 3, false), 0, client);
    HTREEITEM folder = tree.InsertNode("Terminal Servers", Record(KIND_DISPLAY_SERVERS_FOLDER, "Terminal Servers", 0), 0, nullptr);
    tree.InsertNode("zeta", Record(KIND_TERMINAL_SERVER, "zeta", 2), 0, folder);
    tree.InsertNode("Alpha", Record(KIND_TERMINAL_SERVER, "Alpha", 3), 0, folder);
    HTREEITEM users = tree.InsertNode("Users", Record(KIND_USERS_FOLDER, "Users", 0), 0, nullptr);
    // Kind outranks name here: group b, user a and group A go in, and A, b, a must come out, with
    // both groups ahead of the user although "a" sorts before "b".
    tree.InsertNode("b", Record(KIND_USER_GROUP, "b", 4), 0, users);
    tree.InsertNode("a", Record(KIND_USER, "a", 5), 0, users);
    tree.InsertNode("A", Record(KIND_USER_GROUP, "A", 6), 0, users);
    tree.SortChildren(nullptr, true);
    EXPECT_EQ(Children(tree, client), (std::vector<std::string>{"zeta", "alpha"}));
    EXPECT_EQ(Children(tree, folder), (std::vector<std::string>{"Alpha", "zeta"}));
    EXPECT_EQ(Children(tree, users), (std::vector<std::string>{"A", "b", "a"}));

    // Comparator rules between kinds and within the camera and display-client kinds.
    TREEITEMDATA server, group, overlay, camera, cameraGroup, own, fromUser;
    server.Kind = KIND_SERVER;
    group.Kind = KIND_TERMINAL_GROUP;
    overlay.Kind = KIND_OVERLAY;
    camera.Kind = cameraGroup.Kind = KIND_CAMERA;
    camera.SubKind = SUB_CAMERA;
    cameraGroup.SubKind = SUB_CAMERA_GROUP;
    own.Kind = fromUser.Kind = KIND_TERMINAL_DISPLAY_CLIENT;
    fromUser.FromUser = 1;
    // The other record keeps an empty name, which would sort before "z". That own still has to
    // come first shows that FromUser is compared before the name.
    own.Name = "z";
    EXPECT_LT(CompareNodes(server, group), 0);
    EXPECT_LT(CompareNodes(group, camera), 0);
    EXPECT_GT(CompareNodes(overlay, camera), 0);
    EXPECT_LT(CompareNodes(cameraGroup, camera), 0);
    EXPECT_LT(CompareNodes(own, fromUser), 0);
    // Two different kinds may compare as equal, so a zero result does not mean that the records
    // are the same.
    EXPECT_EQ(CompareNodes(camera, own), 0);
}

TEST(TreeCtrlExTest, RemovalFollowsTheReferenceCount)
{
    CTreeCtrlEx tree(nullptr, 1364);
    HTREEITEM node = tree.InsertNode("T1", Record(KIND_TERMINAL, "T1", 1), 4, nullptr);
    // The record starts with one reference, so this makes two. The first releasing delete lowers
    // the count to 1 and leaves the node in place; the second takes the last reference, and the
    // node goes with it.
    CTreeCtrlEx::GetItemData(node)->AddRef();
    tree.DeleteNode(node, false, true);
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(CTreeCtrlEx::GetItemData(node)->RefCount, 1);
    // The second argument asks for removal whatever the count, the third for the release of one
    // reference. With both false the call must leave the tree as it is.
    tree.DeleteNode(node, false, false);
    EXPECT_EQ(tree.topLevelItemCount(), 1) << "neither remove nor release changes nothing";
    tree.DeleteNode(node, false, true);
    EXPECT_EQ(tree.topLevelItemCount(), 0);

    // A node without a record is never removed; a chain of 100,000 is removed without recursion.
    HTREEITEM bare = tree.InsertNode("bare", nullptr, 0, nullptr);
    tree.DeleteNode(bare, true, true);
    EXPECT_EQ(tree.topLevelItemCount(), 1);
    HTREEITEM parent = tree.InsertNode("top", Record(KIND_TERMINAL_GROUP, "top", 1), 2, nullptr);
    HTREEITEM deepest = parent;
    // Each new node becomes the parent of the next, so the depth grows with the id and the last
    // node has id 99999, which the key below looks for. Search, sort and removal all run on this
    // chain; a version that recursed once per level could exhaust the stack.
    for (int id = 2; id < 100000; ++id) deepest = tree.InsertNode("g", Record(KIND_TERMINAL_GROUP, "g", id), 2, deepest);
    TREEITEMDATA key = CTreeCtrlEx::MakeKey(KIND_TERMINAL_GROUP, -1, 99999);
    EXPECT_EQ(tree.FindNode(key, nullptr, MatchKindAndId, true), deepest);
    tree.SortChildren(nullptr, true);
    tree.DeleteNodeAndChildren(parent, true, true);
    // The one node left is the bare one from above, which DeleteNode refused to remove.
    // DeleteAllNodes does take it.
    EXPECT_EQ(tree.topLevelItemCount(), 1);
    tree.DeleteAllNodes();
    EXPECT_EQ(tree.topLevelItemCount(), 0);
}

TEST(TreeCtrlExTest, FindsAndWalksInWalkOrder)
{
    CTreeCtrlEx tree(nullptr, 1364);
    HTREEITEM folder = tree.InsertNode("Terminals", Record(KIND_TERMINALS_FOLDER, "Terminals", 0), 31, nullptr);
    HTREEITEM hall = tree.InsertNode("Hall", Record(KIND_TERMINAL_GROUP, "Hall", 10), 2, folder);
    HTREEITEM first = tree.InsertNode("T7", Record(KIND_TERMINAL, "T7", 7), 4, hall);
    HTREEITEM other = tree.InsertNode("T8", Record(KIND_TERMINAL, "T8", 8), 4, hall);
    HTREEITEM second = tree.InsertNode("T7", Record(KIND_TERMINAL, "T7", 7), 4, folder);
    HTREEITEM outside = tree.InsertNode("Users", Record(KIND_USERS_FOLDER, "Users", 0), 32, nullptr);
    // A third T7 with the same kind and id, but outside the folder. A search bounded by the folder
    // must end before it reaches this one.
    tree.InsertNode("T7", Record(KIND_TERMINAL, "T7", 7), 4, outside);

    EXPECT_EQ(tree.GetNextInWalk(folder, first), other);
    EXPECT_EQ(tree.GetNextInWalk(folder, other), second);
    EXPECT_EQ(tree.GetNextInWalk(folder, second), nullptr) << "the walk stops at its top";
    // Skipping the subtree of hall passes over both of its terminals and lands on its next
    // sibling.
    EXPECT_EQ(tree.GetNextAfterSubtree(nullptr, hall), second);
    EXPECT_EQ(tree.GetParentItemData(hall)->Kind, KIND_TERMINALS_FOLDER);
    EXPECT_EQ(tree.GetParentItemData(folder), nullptr);

    // The cursor is passed by reference and carries the position between calls: it starts at the
    // top of the range, moves to each hit, and becomes null once the range is used up. It has to
    // be set again before another search.
    HTREEITEM cursor = folder;
    EXPECT_EQ(tree.FindNextById(folder, cursor, 7, KIND_TERMINAL, -1), first);
    EXPECT_EQ(tree.FindNextById(folder, cursor, 7, KIND_TERMINAL, -1), second);
    EXPECT_EQ(tree.FindNextById(folder, cursor, 7, KIND_TERMINAL, -1), nullptr);
    EXPECT_EQ(cursor, nullptr);

    cursor = folder;
    // The callback returns 0 for a match, as a comparison does, and not true. The void pointer
    // carries the wanted text, so the string must outlive the search.
    const auto named = [](CTreeCtrlEx& t, void* text, HTREEITEM node) {
        return t.GetNodeText(node) == *static_cast<std::string*>(text) ? 0 : 1;
    };
    std::string text = "T8";
    EXPECT_EQ(tree.FindNextNodeIf(folder, cursor, &text, named), other);
    EXPECT_EQ(tree.FindNodeIf(&text, folder, named, false), nullptr) << "without recursion only the children";

    TREEITEMDATA byUser = CTreeCtrlEx::MakeKey(0, -1, 0);
    byUser.SecondId = 42;
    // SetAlias also stores the second id, and that is what the key matches; the key's kind of 0
    // does not keep a terminal from being found.
    CTreeCtrlEx::GetItemData(other)->SetAlias("ann", 42);
    EXPECT_EQ(tree.FindNode(byUser, nullptr, MatchKindAndSecondId, true), other);
}

TEST(TreeCtrlExTest, AMovedSubtreeKeepsRecordsCountsImagesAndWholeNames)
{
    CTreeCtrlEx tree(nullptr, 1364);
    // Longer than any ordinary name, so a fixed-size text buffer on the way would show up as a
    // shortened name after the move.
    const std::string longName(200, 'n');
    HTREEITEM from = tree.InsertNode("from", Record(KIND_TERMINAL_GROUP, "from", 1), 2, nullptr);
    HTREEITEM to = tree.InsertNode("to", Record(KIND_TERMINAL_GROUP, "to", 2), 2, nullptr);
    HTREEITEM group = tree.InsertNode(longName, Record(KIND_TERMINAL_GROUP, longName, 3), 10, from);
    CTreeCtrlEx::GetItemData(group)->AddRef();
    HTREEITEM child = tree.InsertNode("T1", Record(KIND_TERMINAL, "T1", 4), 5, group);
    // The checks go on with the returned node, not with the old pointer. The count of 2 is the
    // initial reference plus the AddRef above, so a move must neither take nor drop references.
    HTREEITEM moved = tree.MoveSubtree(group, to);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->parent(), to);
    EXPECT_EQ(tree.GetNodeText(moved), longName);
    EXPECT_EQ(tree.GetNodeImage(moved), 10);
    EXPECT_EQ(CTreeCtrlEx::GetItemData(moved)->RefCount, 2);
    EXPECT_EQ(CTreeCtrlEx::GetItemData(moved)->Name, longName);
    ASSERT_EQ(moved->childCount(), 1);
    EXPECT_EQ(tree.GetNodeImage(moved->child(0)), 5);
    EXPECT_EQ(from->childCount(), 0);
    EXPECT_EQ(tree.MoveSubtree(to, child), nullptr) << "never below itself";
}

TEST(TreeCtrlExTest, ADoubleClickOnANodeSelectsItAndTellsTheParent)
{
    CTreeCtrlEx tree(nullptr, 1364);
    tree.resize(200, 200);
    tree.show();
    tree.InsertNode("one", Record(KIND_TERMINAL, "one", 1), 4, nullptr);
    HTREEITEM two = tree.InsertNode("two", Record(KIND_TERMINAL, "two", 2), 4, nullptr);
    QSignalSpy spy(&tree, &CTreeCtrlEx::notify);
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(two).center());
    EXPECT_EQ(tree.currentItem(), two);
    // The click may send other notifications before this one, for instance for the changed
    // selection, so the count is only a lower bound and the last signal is the one examined.
    ASSERT_GE(spy.count(), 1);
    EXPECT_EQ(spy.last().at(0).toInt(), 1364);
    EXPECT_EQ(spy.last().at(1).toInt(), TREE_NM_DBLCLK);
    const auto before = spy.count();
    // Near the bottom of a control 200 pixels high, well below the two rows.
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, QPoint(150, 190));
    EXPECT_EQ(spy.count(), before) << "empty space sends nothing";
}

TEST(TreeViewExTest, TheServerListShowsFromTwoServersOn)
{
    CTreeViewEx view;
    view.resize(300, 400);
    view.show();
    QComboBox& combo = view.GetServerCombo();
    EXPECT_EQ(combo.objectName(), "1365");
    EXPECT_EQ(view.GetTreeCtrl().objectName(), "1364");
    combo.addItem("alpha");
    // Adding an entry does not lay the view out by itself in this test, so each change to the list
    // is followed by an explicit call. With one server the combo is hidden and the tree fills the
    // whole view.
    view.RecalcLayout();
    EXPECT_TRUE(combo.isHidden());
    EXPECT_EQ(view.GetTreeCtrl().geometry(), QRect(0, 0, 300, 400));
    combo.addItem("beta");
    view.RecalcLayout();
    EXPECT_FALSE(combo.isHidden());
    EXPECT_EQ(combo.geometry().left(), 10);
    EXPECT_EQ(combo.width(), 280);
    // The combo has a margin of 10 on both sides, so 300 gives a width of 280. The tree starts 6
    // below the larger of the combo height plus 5 and 22: a combo 24 high gives 29 + 6 = 35 and
    // leaves the tree 365 of the 400.
    const int top = std::max(combo.height() + 5, 22) + 6;
    EXPECT_EQ(view.GetTreeCtrl().geometry(), QRect(0, top, 300, 400 - top));
    // No RecalcLayout here: resizing alone must lay the view out again, giving 500 - 20 = 480.
    view.resize(500, 400);
    EXPECT_EQ(combo.width(), 480);
}

}  // namespace
