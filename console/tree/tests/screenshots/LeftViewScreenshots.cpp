// Pictures for review: the main frame's tree of a real server after a second console added a
// group with terminals, with "Show Connected Only" off and on; the frame with its Tools menu open
// on a terminal group, and the context menus of a terminal, a group and a terminal server open.
#include "BrevaneUnderTest.h"
#include "CommandTable.h"
#include "ComSqlQuery.h"
#include "CorvisklineApp.h"
#include "FrameConnect.h"
#include "GroupConfiguration.h"
#include "LeftView.h"
#include "MainFrame.h"
#include "Screenshot.h"
#include "ScriptedPrompts.h"
#include "Server.h"
#include "TerminalConfiguration.h"
#include "TreeDump.h"
#include "TreeIds.h"
#include "testing/TestTime.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The menu open at the place, drawn over the frame's picture where it shows: a popup is a window
// of its own, outside the frame's.
void ShootWithMenu(CMainFrame& frame, QMenu& menu, const QPoint& at, const QString& name)
{
    // popup() returns at once, unlike exec(), so the code below runs while the menu stays open.
    menu.popup(at);
    // A fatal gtest assertion needs a function that returns void, and its failure leaves only this
    // helper: the calling test runs on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    // grab() renders the frame and its child widgets only, so the menu has to be painted in
    // afterwards.
    QPixmap picture = frame.grab();
    {
        // The block ends the painter before the picture is copied into the label; a pixmap is not
        // to be copied while a painter is active on it.
        QPainter painter(&picture);
        // A popup's pos() is in screen coordinates. With the frame's origin at (100, 50) and the
        // menu at (130, 90), it is drawn at (30, 40); whatever falls outside the picture is
        // clipped.
        painter.drawPixmap(frame.mapFromGlobal(menu.pos()), menu.grab());
    }
    menu.close();
    QLabel shot;
    shot.setPixmap(picture);
    shot.resize(picture.size());
    SaveScreenshot(shot, name);
}

// The program with its frame on the server, its tree built, and a bare console beside it.
class LeftViewScreenshots : public ::testing::Test
{
protected:
    // A fatal failure here skips the test body, so the tests may use `server` and `bare` without
    // checking them again.
    void SetUp() override
    {
        ASSERT_TRUE(app.InitInstance({}));
        app.GetMainFrame()->resize(1100, 640);
        ASSERT_TRUE(AddServerAsRoot(app, prompts, brevane.Address()));
        server = app.GetServers().FindServer(brevane.Address());
        ASSERT_NE(server, nullptr);
        CLeftView& view = app.GetMainFrame()->GetLeftPane();
        // qWaitFor runs the event loop between checks, which lets the tree fill meanwhile. The
        // node is tested before its data is read, since it may not exist yet.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.m_serverNode && CTreeCtrlEx::GetItemData(view.m_serverNode)->State == 3; },
                                    WaitBoundMs(60000)))
            << server->LastErrorText;
        ASSERT_EQ(bare.Connect("root", kRootPassword), S_OK) << bare.LastErrorText;
    }
    // Runs before the members are destroyed, so `bare` lets go while the server under test is
    // still there; gtest also calls it after a failed SetUp.
    void TearDown() override { bare.Disconnect(); }

    // Must stay the first member: the initializer of `bare` reads its address, and being destroyed
    // last it outlives both the program and the bare console.
    CBrevaneUnderTest brevane;
    CScriptedPrompts prompts;
    CCorvisklineApp app;
    // Found in the program's own server list; the fixture does not delete it.
    CServer* server = nullptr;
    CServer bare{brevane.Address(), false};
};

TEST_F(LeftViewScreenshots, TheFramesTreeWithShowConnectedOnlyOffAndOn)
{
    CMainFrame& frame = *app.GetMainFrame();
    CLeftView& view = frame.GetLeftPane();
    // The third statement builds its id list from the rows of the first two, so it stands last.
    // With ids 1 and 2 in the table, group_concat gives "1;2".
    ASSERT_TRUE(bare.SqlQueries({"INSERT INTO TerminalServers (Name, IPAddress) VALUES ('ts-east', '10.0.0.20')",
                                 "INSERT INTO TerminalServers (Name, IPAddress) VALUES ('ts-west', '10.0.0.21')",
                                 "INSERT INTO TerminalServerGroups (Name, GroupType, TerminalServers) SELECT 'Office', 'RDP', "
                                 "group_concat(id, ';') FROM TerminalServers"}))
        << bare.LastErrorText;
    CDataTable clients;
    CComSqlQuery query;
    query.SetSql("SELECT id FROM TerminalServerGroups WHERE Name = 'Office'");
    // Exactly one row is required, because row 0 is read next without another check.
    ASSERT_TRUE(bare.Query(query, clients) && clients.GetRowCount() == 1);
    const std::string office = std::to_string(clients.GetInt64(0, "id"));
    CGroupConfiguration group(&bare, 0);
    group.SetValue("Name", "Assembly Hall", false);
    // Written before the loop below, which creates every terminal under the id this group then
    // has.
    ASSERT_TRUE(group.Write(nullptr));
    const std::pair<const char*, const char*> terminals[] = {
        {"Press 1", "00:1b:44:11:3a:01"}, {"Press 2", "00:1b:44:11:3a:02"}, {"Dock Kiosk", "00:1b:44:11:3a:03"}};
    for (const auto& [name, mac] : terminals) {
        CTerminalConfiguration terminal(&bare, group.GetId(), mac, "V1", KIND_TERMINAL);
        terminal.SetValue("Name", name, false);
        terminal.SetValue("UseServerGroups", "YES", false);
        terminal.SetValue("TerminalServerGroup", office, false);
        ASSERT_TRUE(terminal.Write(nullptr)) << bare.LastErrorText;
    }
    // The rows were written through `bare`, so the frame's tree shows them only after it has
    // caught up. The group may be missing at first, hence the null test; on a timeout the dump
    // shows what the tree did hold.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            HTREEITEM hall = view.FindTerminalGroup(group.GetId());
            return hall && hall->childCount() == 3;
        },
        WaitBoundMs(20000)))
        << DumpTree(view.GetTreeCtrl());
    // Built again with the display client the terminals use.
    view.SelectServer(server->GetName());
    // expandAll() opens just the items that exist at the call, so it follows each SelectServer.
    view.GetTreeCtrl().expandAll();
    SaveScreenshot(frame, "frame-tree");

    // Set before SelectServer, so that the tree is built again with the filter on.
    view.ShowOnlyConnected = true;
    view.SelectServer(server->GetName());
    view.GetTreeCtrl().expandAll();
    SaveScreenshot(frame, "frame-tree-connected-only");
}

TEST_F(LeftViewScreenshots, TheToolsMenuAndTheContextMenusOpen)
{
    CMainFrame& frame = *app.GetMainFrame();
    CLeftView& view = frame.GetLeftPane();
    ASSERT_TRUE(bare.SqlQueries({"INSERT INTO TerminalServers (Name, IPAddress) VALUES ('ts-east', '10.0.0.20')"}));
    CGroupConfiguration group(&bare, 0);
    group.SetValue("Name", "Assembly Hall", false);
    ASSERT_TRUE(group.Write(nullptr));
    CTerminalConfiguration terminal(&bare, group.GetId(), "00:1b:44:11:5a:01", "V1", KIND_TERMINAL);
    terminal.SetValue("Name", "Press 1", false);
    ASSERT_TRUE(terminal.Write(nullptr)) << bare.LastErrorText;
    // Waits for the terminal and the terminal server together, since both are looked up for the
    // context menus below.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            HTREEITEM hall = view.FindTerminalGroup(group.GetId());
            return hall && hall->childCount() == 1 && view.m_terminalServers->childCount() == 1;
        },
        WaitBoundMs(20000)))
        << DumpTree(view.GetTreeCtrl());
    CCorviskTreeCtrl& tree = view.GetTreeCtrl();
    tree.expandAll();

    HTREEITEM hall = view.FindTerminalGroup(group.GetId());
    // Selected before UpdateStates, so that the commands are evaluated with the group as the
    // current node.
    tree.SelectAndNotify(hall);
    QMenu* tools = nullptr;
    // text() keeps the mnemonic's ampersand, so the comparison needs it too.
    for (QAction* action : frame.menuBar()->actions())
        if (action->text() == "&Tools") tools = action->menu();
    ASSERT_NE(tools, nullptr);
    app.GetCommands().UpdateStates();
    // actionGeometry() is in the menu bar's coordinates; mapping the title's bottom left corner to
    // the screen opens the menu right under its title.
    const QRect title = frame.menuBar()->actionGeometry(tools->menuAction());
    ShootWithMenu(frame, *tools, frame.menuBar()->mapToGlobal(title.bottomLeft()), "tree-tools-menu-group");

    // child(0) is there because the wait above ended with exactly one terminal server.
    const std::pair<HTREEITEM, const char*> nodes[] = {{view.FindTerminalInFolder(terminal.GetId()), "tree-context-terminal"},
                                                       {hall, "tree-context-group"},
                                                       {view.m_terminalServers->child(0), "tree-context-terminal-server"}};
    for (const auto& [node, name] : nodes) {
        // Checked here rather than at each lookup, with the picture's name telling which node was
        // not found.
        ASSERT_NE(node, nullptr) << name;
        tree.SelectAndNotify(node);
        // A new menu for each node, so no entries carry over from the one before. It leaves scope,
        // and with it the tree's children, before the tree could delete it.
        QMenu menu(&tree);
        tree.BuildContextMenu(menu, *CTreeCtrlEx::GetItemData(node));
        // visualItemRect() is in the viewport's coordinates, so the viewport does the mapping, not
        // the tree.
        ShootWithMenu(frame, menu, tree.viewport()->mapToGlobal(tree.visualItemRect(node).center()), name);
    }
}

}  // namespace
