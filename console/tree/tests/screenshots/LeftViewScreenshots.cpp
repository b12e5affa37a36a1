// Pictures for review: the main frame's tree of a real server after a second console added a
// group with terminals, with "Show Connected Only" off and on.
#include "BrevaneUnderTest.h"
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

#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(LeftViewScreenshots, TheFramesTreeWithShowConnectedOnlyOffAndOn)
{
    CBrevaneUnderTest brevane;
    CScriptedPrompts prompts;
    CCorvisklineApp app;
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame& frame = *app.GetMainFrame();
    frame.resize(1100, 640);
    ASSERT_TRUE(AddServerAsRoot(app, prompts, brevane.Address()));
    CServer* server = app.GetServers().FindServer(brevane.Address());
    CLeftView& view = frame.GetLeftPane();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.m_serverNode && CTreeCtrlEx::GetItemData(view.m_serverNode)->State == 3; }, 60000))
        << server->LastErrorText;

    CServer bare(brevane.Address(), false);
    ASSERT_EQ(bare.Connect("root", kRootPassword), S_OK) << bare.LastErrorText;
    ASSERT_TRUE(bare.SqlQueries({"INSERT INTO TerminalServers (Name, IPAddress) VALUES ('ts-east', '10.0.0.20')",
                                 "INSERT INTO TerminalServers (Name, IPAddress) VALUES ('ts-west', '10.0.0.21')",
                                 "INSERT INTO TerminalServerGroups (Name, GroupType, TerminalServers) SELECT 'Office', 'RDP', "
                                 "group_concat(id, ';') FROM TerminalServers"}))
        << bare.LastErrorText;
    CDataTable clients;
    CComSqlQuery query;
    query.SetSql("SELECT id FROM TerminalServerGroups WHERE Name = 'Office'");
    ASSERT_TRUE(bare.Query(query, clients) && clients.GetRowCount() == 1);
    const std::string office = std::to_string(clients.GetInt64(0, "id"));
    CGroupConfiguration group(&bare, 0);
    group.SetValue("Name", "Assembly Hall", false);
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
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            HTREEITEM hall = view.FindTerminalGroup(group.GetId());
            return hall && hall->childCount() == 3;
        },
        20000))
        << DumpTree(view.GetTreeCtrl());
    // Built again with the display client the terminals use.
    view.SelectServer(server->GetName());
    view.GetTreeCtrl().expandAll();
    SaveScreenshot(frame, "frame-tree");

    view.ShowOnlyConnected = true;
    view.SelectServer(server->GetName());
    view.GetTreeCtrl().expandAll();
    SaveScreenshot(frame, "frame-tree-connected-only");
    bare.Disconnect();
}

}  // namespace
