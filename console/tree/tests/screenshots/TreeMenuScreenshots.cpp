// Pictures for review: the frame with its Tools menu open on a terminal group, and the context
// menus of a terminal, a terminal group and a terminal server open over the tree.
#include "BrevaneUnderTest.h"
#include "CommandTable.h"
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

#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The menu open at the place, the frame's picture taken from the display with it.
void ShootWithMenu(CMainFrame& frame, QMenu& menu, const QPoint& at, const QString& name)
{
    menu.popup(at);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    // An exposed window need not have painted yet; qWait goes on handling events for 50 ms so that
    // the menu's contents can reach the display.
    QTest::qWait(50);
    // Taken while the menu is still open, since the picture comes from the display and would lose
    // a closed popup.
    SaveScreenshot(frame, name, true);
    menu.close();
}

TEST(TreeMenuScreenshots, TheToolsMenuAndTheContextMenusOpen)
{
    // Declared first and so destroyed last: the program and the bare connection, both using its
    // address, are gone before it.
    CBrevaneUnderTest brevane;
    CScriptedPrompts prompts;
    CCorvisklineApp app;
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame& frame = *app.GetMainFrame();
    frame.resize(1100, 640);
    ASSERT_TRUE(AddServerAsRoot(app, prompts, brevane.Address()));
    CServer* server = app.GetServers().FindServer(brevane.Address());
    CLeftView& view = frame.GetLeftPane();
    // The wait handles events, which lets the tree build. The node's pointer is tested first
    // because it may still be null in the early checks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.m_serverNode && CTreeCtrlEx::GetItemData(view.m_serverNode)->State == 3; }, 60000))
        << server->LastErrorText;

    CServer bare(brevane.Address(), false);
    ASSERT_EQ(bare.Connect("root", kRootPassword), S_OK) << bare.LastErrorText;
    ASSERT_TRUE(bare.SqlQueries({"INSERT INTO TerminalServers (Name, IPAddress) VALUES ('ts-east', '10.0.0.20')"}));
    CGroupConfiguration group(&bare, 0);
    group.SetValue("Name", "Assembly Hall", false);
    ASSERT_TRUE(group.Write(nullptr));
    CTerminalConfiguration terminal(&bare, group.GetId(), "00:1b:44:11:5a:01", "V1", KIND_TERMINAL);
    terminal.SetValue("Name", "Press 1", false);
    ASSERT_TRUE(terminal.Write(nullptr)) << bare.LastErrorText;
    // The group, its terminal and the terminal server arrive through another connection, so all
    // three are awaited before any item is looked up.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            HTREEITEM hall = view.FindTerminalGroup(group.GetId());
            return hall && hall->childCount() == 1 && view.m_terminalServers->childCount() == 1;
        },
        20000))
        << DumpTree(view.GetTreeCtrl());
    CCorviskTreeCtrl& tree = view.GetTreeCtrl();
    tree.expandAll();

    // Looked up again, as the pointer found in the wait was local to the lambda.
    HTREEITEM hall = view.FindTerminalGroup(group.GetId());
    tree.SelectAndNotify(hall);
    QMenu* tools = nullptr;
    for (QAction* action : frame.menuBar()->actions())
        if (action->text() == "&Tools") tools = action->menu();
    ASSERT_NE(tools, nullptr);
    // Follows the selection, so that the Tools menu is pictured with the states for a group.
    app.GetCommands().UpdateStates();
    const QRect title = frame.menuBar()->actionGeometry(tools->menuAction());
    ShootWithMenu(frame, *tools, frame.menuBar()->mapToGlobal(title.bottomLeft()), "tree-tools-menu-group");

    const std::pair<HTREEITEM, const char*> nodes[] = {{view.FindTerminalInFolder(terminal.GetId()), "tree-context-terminal"},
                                                       {hall, "tree-context-group"},
                                                       {view.m_terminalServers->child(0), "tree-context-terminal-server"}};
    for (const auto& [node, name] : nodes) {
        // A lookup that found nothing stops the test here, before the null item reaches
        // GetItemData.
        ASSERT_NE(node, nullptr) << name;
        tree.SelectAndNotify(node);
        QMenu menu(&tree);
        tree.BuildContextMenu(menu, *CTreeCtrlEx::GetItemData(node));
        // Opens at the middle of the item's row, converted from viewport to screen coordinates.
        ShootWithMenu(frame, menu, tree.viewport()->mapToGlobal(tree.visualItemRect(node).center()), name);
    }
    // Ends the second connection before the locals are destroyed, while the server still stands.
    bare.Disconnect();
}

}  // namespace
