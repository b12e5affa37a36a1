// The connection nodes below terminals: counted cross references, screen changes that renew
// images only, and a rebuild from an empty connection text.
#include "Server.h"
#include "TreeDump.h"
#include "TreeFixture.h"
#include "TreeIds.h"

#include <gtest/gtest.h>

namespace {

// Counts by following the walk from the first top-level node until it returns null. An empty tree
// starts at null and gives 0.
int CountNodes(const CTreeCtrlEx& tree)
{
    int count = 0;
    for (HTREEITEM node = tree.topLevelItemCount() ? tree.topLevelItem(0) : nullptr; node; node = tree.GetNextInWalk(nullptr, node))
        ++count;
    return count;
}

// Terminal 4 reaches server 20 through display clients 10 and 15, and server 21 through 10 only.
// Its node below a server exists once and counts the ways that lead there: 2 and 1 at first, 1 and
// 1 without client 15, and no node at all without client 10.
TEST(ConnectionNodes, ATerminalReachingAServerThroughTwoDisplayClientsStaysUntilBothAreGone)
{
    CTreeFixture fixture(13);
    // T3 uses Office (ts-a, ts-b) and Back (ts-a).
    fixture.tables["FROM TerminalServerGroups\""].AppendRows(
        MakeTable({{"id", 3}, {"Name", 1}, {"GroupType", 1}, {"TerminalServers", 1}}, {{"15", "Back", "RDP", "20"}}), 0, 1);
    CDataTable& props = fixture.tables["\"TerminalProps\""];
    for (int64_t row = 0; row < props.GetRowCount(); ++row)
        if (props.GetInt64(row, "TerminalId") == 4 && props.GetString(row, "Attribute") == "TerminalServerGroup")
            props.SetString(row, "GroupValue", "10;15");
    fixture.Connect();
    CLeftView& view = *fixture.view;
    HTREEITEM t3 = view.FindTerminalInFolder(4);
    ASSERT_TRUE(t3);
    // Gives the reference count of terminal 4 below a server, or 0 when the server or the
    // terminal's node there is missing, so a removed node reads as a count of 0.
    const auto t3Below = [&](int64_t server) {
        HTREEITEM serverNode = view.FindTerminalServer(server);
        HTREEITEM node = serverNode ? view.FindTerminal(4, SUB_TERMINAL, serverNode) : nullptr;
        return node ? CTreeCtrlEx::GetItemData(node)->RefCount : 0;
    };
    EXPECT_EQ(t3Below(20), 2);
    EXPECT_EQ(t3Below(21), 1);

    view.RemoveTerminalDisplayClient(t3, view.FindDisplayClient(15, KIND_TERMINAL_DISPLAY_CLIENT, t3));
    EXPECT_EQ(t3Below(20), 1) << "Office still leads to ts-a";
    EXPECT_EQ(t3Below(21), 1);
    view.RemoveTerminalDisplayClient(t3, view.FindDisplayClient(10, KIND_TERMINAL_DISPLAY_CLIENT, t3));
    EXPECT_EQ(t3Below(20), 0);
    EXPECT_EQ(t3Below(21), 0);
    EXPECT_EQ(t3->childCount(), 0);
}

TEST(ConnectionNodes, AScreenChangeRenewsImagesBelowTheTerminalAndItsUserButBuildsNoNodes)
{
    CTreeFixture fixture(13);
    fixture.Connect();
    CLeftView& view = *fixture.view;
    // Taken on both sides of the batch, because a screen change may swap images but must not add
    // or remove nodes.
    const int nodes = CountNodes(view.GetTreeCtrl());
    fixture.Inject({ChangeRow("TerminalProperties", 1, "update", {"TerminalId", "2", "Property", "SCREENINFO", "Value", "Citrix;1,Cams;2"})});
    EXPECT_EQ(CountNodes(view.GetTreeCtrl()), nodes);
    // The same text has to reach two places: the terminal's own display clients and those below
    // the user in the user folder, hence the lookups of terminal 2 and user 100.
    HTREEITEM t1 = view.FindTerminalInFolder(2);
    HTREEITEM op = view.FindUserInFolder(100);
    CCorviskTreeCtrl& tree = view.GetTreeCtrl();
    EXPECT_EQ(tree.GetNodeImage(view.FindDisplayClient(10, KIND_TERMINAL_DISPLAY_CLIENT, t1)), 30) << "Office left the screens";
    EXPECT_EQ(tree.GetNodeImage(view.FindDisplayClient(12, KIND_TERMINAL_DISPLAY_CLIENT, t1)), 86);
    EXPECT_EQ(tree.GetNodeImage(view.FindDisplayClient(14, KIND_TERMINAL_DISPLAY_CLIENT, op)), 43) << "the user's Citrix is on screen";
}

// The connection text of terminal 2 is emptied before the connect, and a later change sets its
// configuration to groups 10 and 11. The rebuild has to follow the empty text and not the
// configuration, both below the terminal and below the server.
TEST(ConnectionNodes, WithShowOnlyConnectedAnEmptyConnectionTextLeavesNoConnectionNodes)
{
    CTreeFixture fixture(13, true);
    CDataTable& connections = fixture.tables["FROM TerminalProperties WHERE (Property"];
    for (int64_t row = 0; row < connections.GetRowCount(); ++row)
        if (connections.GetInt64(row, "TerminalId") == 2 && connections.GetString(row, "Property") == "TERMINALSERVERS")
            connections.SetString(row, "Value", "");
    fixture.Connect();
    fixture.Script();
    // T1's configuration names four display clients, but it is connected to none now.
    fixture.Inject({ChangeRow("Terminals", 1, "update", {"TerminalId", "2", "Attribute", "TerminalServerGroup", "Value", "10;11"})});
    HTREEITEM t1 = fixture.view->FindTerminalInFolder(2);
    ASSERT_TRUE(t1);
    // Children that come from the user may stay. A terminal without children passes as well.
    for (int i = 0; i < t1->childCount(); ++i)
        EXPECT_TRUE(CTreeCtrlEx::GetItemData(t1->child(i))->FromUser) << DumpRecord(*CTreeCtrlEx::GetItemData(t1->child(i)));
    HTREEITEM tsA = fixture.view->FindTerminalServer(20);
    EXPECT_FALSE(fixture.view->FindTerminal(2, SUB_TERMINAL, tsA)) << "no longer below the server it used";
}

}  // namespace
