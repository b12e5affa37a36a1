// The tree's change handlers and commands against a real brevane: what a second, bare console
// does to terminal servers and display clients reaches the main frame's tree, and Disable from
// the frame's command table changes the server's rows, whose events change the tree again.
#include "BrevaneUnderTest.h"
#include "ComSqlQuery.h"
#include "CommandTable.h"
#include "CorvisklineApp.h"
#include "FrameConnect.h"
#include "GroupConfiguration.h"
#include "LeftView.h"
#include "MainFrame.h"
#include "ScriptedPrompts.h"
#include "Server.h"
#include "ServerInterface.h"
#include "TerminalConfiguration.h"
#include "TreeDump.h"
#include "TreeIds.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// Moves on by one character after a hit, so overlapping matches count too: "aa" is found twice in
// "aaa". The callers keep the quotes around a name, so a longer name that merely contains it
// doesn't match.
size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// All state is static and built once for the suite, so rows written by one test are still there
// for the next. Each test therefore works with names of its own.
class TreeCommandsEndToEnd : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        brevane = std::make_unique<CBrevaneUnderTest>();
        prompts = std::make_unique<CScriptedPrompts>();
        app = std::make_unique<CCorvisklineApp>();
        ASSERT_TRUE(app->InitInstance({}));
        ASSERT_TRUE(AddServerAsRoot(*app, *prompts, brevane->Address()));
        server = app->GetServers().FindServer(brevane->Address());
        ASSERT_NE(server, nullptr);
        // qWaitFor keeps the event loop running while it polls, which lets the connection make
        // progress. The node is tested before its State is read because it may not exist yet.
        ASSERT_TRUE(QTest::qWaitFor([] { return View().m_serverNode && CTreeCtrlEx::GetItemData(View().m_serverNode)->State == 3; },
                                    60000))
            << server->LastErrorText;
        bare = std::make_unique<CServer>(brevane->Address(), false);
        ASSERT_EQ(bare->Connect("root", kRootPassword), S_OK) << bare->LastErrorText;
    }
    // Reverse order of creation: both connections go before the brevane they talk to. The server
    // pointer was obtained from app and must not be used once app is reset.
    static void TearDownTestSuite()
    {
        bare.reset();
        app.reset();
        prompts.reset();
        brevane.reset();
    }
    static CLeftView& View() { return app->GetMainFrame()->GetLeftPane(); }
    static std::string Dump() { return DumpTree(View().GetTreeCtrl()); }
    // Dumps the tree anew on every poll and gives up with false after 20 seconds, so a condition
    // must describe a lasting state, not a passing one.
    static bool Shows(const std::function<bool(const std::string&)>& condition)
    {
        return QTest::qWaitFor([&] { return condition(Dump()); }, 20000);
    }
    // Returns the first column of the first row, or -1 both for a failed query and for an empty
    // result. It reads through the bare connection, so the answer comes from the database and not
    // from the tree.
    static int64_t IdOf(const std::string& sql)
    {
        CComSqlQuery query;
        query.SetSql(sql);
        CDataTable rows;
        if (!bare->Query(query, rows) || rows.GetRowCount() == 0) return -1;
        return rows.GetInt64At(0, 0);
    }

    static inline std::unique_ptr<CBrevaneUnderTest> brevane;
    static inline std::unique_ptr<CScriptedPrompts> prompts;
    static inline std::unique_ptr<CCorvisklineApp> app;
    static inline std::unique_ptr<CServer> bare;
    static inline CServer* server = nullptr;
};

TEST_F(TreeCommandsEndToEnd, ARenamedTerminalServerAndANewMemberReachTheTree)
{
    ASSERT_TRUE(bare->SqlQueries({"INSERT INTO TerminalServers (Name, IPAddress) VALUES ('ts-east', '10.0.0.20')",
                                  "INSERT INTO TerminalServers (Name, IPAddress) VALUES ('ts-west', '10.0.0.21')"}))
        << bare->LastErrorText;
    const int64_t east = IdOf("SELECT id FROM TerminalServers WHERE Name = 'ts-east'");
    const int64_t west = IdOf("SELECT id FROM TerminalServers WHERE Name = 'ts-west'");
    // The group's row refers to its members by id, not by name.
    ASSERT_TRUE(bare->SqlQueries({"INSERT INTO TerminalServerGroups (Name, GroupType, TerminalServers) VALUES ('Office', 'RDP', '" +
                                  std::to_string(east) + "')"}));
    // The definition below Terminal Services with its one member.
    ASSERT_TRUE(Shows([](const std::string& dump) { return Count(dump, "\"ts-east\"") == 2 && Count(dump, "\"Office\"") == 1; }))
        << Dump();

    // Only the definition's row changes. The group still holds the same id, so its member node has
    // to pick up the new name as well; zero hits for the old name prove that no stale node is
    // left.
    ASSERT_TRUE(bare->SqlQueries({"UPDATE TerminalServers SET Name = 'ts-north' WHERE id = " + std::to_string(east)}));
    ASSERT_TRUE(Shows([](const std::string& dump) { return Count(dump, "\"ts-north\"") == 2 && Count(dump, "\"ts-east\"") == 0; }))
        << Dump();

    // Ids are joined with a semicolon, so 5 and 6 would be stored as "5;6". The second "ts-west"
    // in the dump is the new member, next to its definition.
    ASSERT_TRUE(bare->SqlQueries({"UPDATE TerminalServerGroups SET TerminalServers = '" + std::to_string(east) + ";" +
                                  std::to_string(west) + "' WHERE Name = 'Office'"}));
    ASSERT_TRUE(Shows([](const std::string& dump) { return Count(dump, "\"ts-west\"") == 2; })) << Dump();
    // Relies on Office being the first child here. The count of two shows that the new member was
    // added beside the old one, neither replacing nor duplicating it.
    HTREEITEM office = View().m_terminalServices->child(0);
    ASSERT_NE(office, nullptr);
    EXPECT_EQ(office->childCount(), 2) << Dump();
}

TEST_F(TreeCommandsEndToEnd, DisableFromTheFrameChangesTheRowsAndTheEventsTheImages)
{
    CGroupConfiguration group(bare.get(), 0);
    group.SetValue("Name", "Packing", false);
    // The group is written first because the terminals below are created with its id.
    ASSERT_TRUE(group.Write(nullptr)) << bare->LastErrorText;
    std::vector<int64_t> ids;
    // One terminal starts enabled and the other disabled, so the command meets a mixed group and
    // must leave both at YES.
    for (const auto& [name, mac, disabled] : std::vector<std::tuple<const char*, const char*, const char*>>{
             {"Pack 1", "00:1b:44:11:4a:01", "NO"}, {"Pack 2", "00:1b:44:11:4a:02", "YES"}}) {
        CTerminalConfiguration terminal(bare.get(), group.GetId(), mac, "V1", KIND_TERMINAL);
        terminal.SetValue("Name", name, false);
        terminal.SetValue("Disabled", disabled, false);
        ASSERT_TRUE(terminal.Write(nullptr)) << bare->LastErrorText;
        ids.push_back(terminal.GetId());
    }
    HTREEITEM groupNode = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            groupNode = View().FindTerminalGroup(group.GetId());
            // The name is part of the condition, so a node that appears before its name is filled
            // in doesn't end the wait.
            return groupNode && groupNode->childCount() == 2 && View().FindTerminalInFolder(ids[0]) &&
                   CTreeCtrlEx::GetItemData(View().FindTerminalInFolder(ids[0]))->Name == "Pack 1";
        },
        20000))
        << Dump();
    HTREEITEM first = View().FindTerminalInFolder(ids[0]);
    const int image = View().GetTreeCtrl().GetNodeImage(first);
    EXPECT_FALSE(CTreeCtrlEx::GetItemData(first)->Disabled);

    // The selection has to be in place before UpdateStates, since the label expected below is the
    // one for a group.
    View().GetTreeCtrl().SelectAndNotify(groupNode);
    CCommandTable& commands = app->GetCommands();
    commands.UpdateStates();
    EXPECT_EQ(commands.Find(ID_DISABLE)->text().toStdString(), "&Disable Group Terminals");
    ASSERT_TRUE(commands.Run(ID_DISABLE));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Looks the node up again on each poll, so the check doesn't depend on the earlier handle
        // outliving the tree's changes.
        HTREEITEM node = View().FindTerminalInFolder(ids[0]);
        return node && CTreeCtrlEx::GetItemData(node)->Disabled;
    }, 20000)) << Dump();
    EXPECT_NE(View().GetTreeCtrl().GetNodeImage(View().FindTerminalInFolder(ids[0])), image);
    // The comparison yields 1 for YES and 0 for another value, while a missing row gives -1, so
    // both failures show up.
    for (const int64_t id : ids)
        EXPECT_EQ(IdOf("SELECT Value = 'YES' FROM Terminals WHERE Attribute = 'Disabled' AND TerminalId = " + std::to_string(id)), 1)
            << id;
}

}  // namespace
