// The terminal page and the summaries against a real brevane: a group and a terminal that a
// second console creates show on their pages when the main frame's tree selects them, through
// the server's own "TerminalProps", "ModuleList" and multiple-query answers; the summary pages'
// queries run unrefused.
#include "BrevaneUnderTest.h"
#include "CorvisklineApp.h"
#include "CorvisklineDoc.h"
#include "CorvisklineView.h"
#include "DisplayServersViewPage.h"
#include "EventLogListCtrlEx.h"
#include "FrameConnect.h"
#include "GroupConfiguration.h"
#include "LeftView.h"
#include "ListCtrlEx.h"
#include "MainFrame.h"
#include "ScriptedPrompts.h"
#include "Server.h"
#include "ServerInterface.h"
#include "TerminalConfiguration.h"
#include "TerminalServersViewPage.h"
#include "TerminalViewPage.h"
#include "TerminalsViewPage.h"
#include "TreeCtrlEx.h"
#include "TreeIds.h"
#include "UserConfiguration.h"
#include "testing/TestTime.h"

#include <QTabBar>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace {

// One brevane, one app and one second connection serve the whole suite, so rows written by one
// test are still there for the next. Counts and names in the tests have to allow for that.
class TerminalPagesEndToEnd : public ::testing::Test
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
        // Waits until the tree has a server node and its State is 3. qWaitFor keeps the event loop
        // running meanwhile, which the app needs because it lives in this thread.
        ASSERT_TRUE(QTest::qWaitFor([] {
            return Tree().m_serverNode && CTreeCtrlEx::GetItemData(Tree().m_serverNode)->State == 3;
        }, WaitBoundMs(60000))) << server->LastErrorText;
        // Plays the other console: a connection of its own, outside the app, so its changes can
        // reach the pages only through the brevane.
        bare = std::make_unique<CServer>(brevane->Address(), false);
        ASSERT_EQ(bare->Connect("root", kRootPassword), S_OK) << bare->LastErrorText;
    }
    static void TearDownTestSuite()
    {
        // Takes things down in reverse order of creation, so both clients are gone before the
        // brevane they are connected to.
        bare.reset();
        app.reset();
        prompts.reset();
        brevane.reset();
    }
    static CLeftView& Tree() { return app->GetMainFrame()->GetLeftPane(); }
    static CCorvisklineView& Pane() { return app->GetMainFrame()->GetRightPane(); }
    // Selects the tree's item with that text, as a click would.
    static bool Select(const std::string& text)
    {
        QTreeWidgetItem* item = nullptr;
        // The lookup is repeated because an item created by the other console turns up in the tree
        // only some time after its write. Each try sets item afresh, so no pointer from an earlier
        // try is kept.
        if (!QTest::qWaitFor([&] {
                const auto found = Tree().GetTreeCtrl().findItems(QString::fromStdString(text), Qt::MatchExactly | Qt::MatchRecursive);
                item = found.isEmpty() ? nullptr : found.front();
                return item != nullptr;
            }, WaitBoundMs(20000)))
            return false;
        Tree().GetTreeCtrl().setCurrentItem(item);
        // Copied before the second wait, because events handled during that wait could change the
        // tree and delete the item.
        const std::string name = CTreeCtrlEx::GetItemData(item)->Name;
        return QTest::qWaitFor([&] { return Pane().GetShownNode().Name == name; }, WaitBoundMs(5000));
    }
    static std::vector<std::string> Captions()
    {
        std::vector<std::string> texts;
        for (int item = 0; item < Pane().GetMainList().GetItemCount(); ++item)
            texts.push_back(Pane().GetMainList().GetItemText(item, 0));
        return texts;
    }
    static bool Shows(const std::string& caption)
    {
        const auto texts = Captions();
        return std::find(texts.begin(), texts.end(), caption) != texts.end();
    }
    static std::string ValueOf(const std::string& caption)
    {
        const auto texts = Captions();
        const auto at = std::find(texts.begin(), texts.end(), caption);
        // Captions holds exactly one text per list item, in list order, so the offset into it is
        // also the item's index.
        return at == texts.end() ? std::string("<none>") : Pane().GetMainList().GetItemText(int(at - texts.begin()), 1);
    }
    // A tab click: the pane leaves the old tab, enters the new one and fills it.
    static void Click(int tab)
    {
        // QTabBar signals a change only when the index really changes, so a click on the tab that
        // is already current does not switch or refill anything.
        Pane().GetTabs().setCurrentIndex(tab);
        QCoreApplication::processEvents();
    }

    static inline std::unique_ptr<CBrevaneUnderTest> brevane;
    static inline std::unique_ptr<CScriptedPrompts> prompts;
    static inline std::unique_ptr<CCorvisklineApp> app;
    static inline std::unique_ptr<CServer> bare;
    // Points into the app's server list and is not owned here, so it is usable only while app
    // lives.
    static inline CServer* server = nullptr;
};

TEST_F(TerminalPagesEndToEnd, AGroupAndATerminalOfAnotherConsoleShowOnTheirPages)
{
    // The group is written first because the terminal takes its id as parent.
    CGroupConfiguration group(bare.get(), 0);
    group.SetValue("Name", "Hall7", false);
    ASSERT_TRUE(group.Write(nullptr)) << bare->LastErrorText;
    CTerminalConfiguration terminal(bare.get(), group.GetId(), "00:1b:44:11:3a:c7", "V1", KIND_TERMINAL);
    terminal.SetValue("Name", "Press7", false);
    ASSERT_TRUE(terminal.Write(nullptr)) << bare->LastErrorText;

    ASSERT_TRUE(Select("Press7"));
    // Fatal, because the static_cast to TerminalViewPage further down relies on this type.
    ASSERT_TRUE(dynamic_cast<TerminalViewPage*>(Pane().GetCurrentPage()));
    EXPECT_EQ(Pane().GetTabs().count(), 7);
    // Select returns once the pane shows the node, but the rows may arrive later, hence the
    // separate wait.
    ASSERT_TRUE(QTest::qWaitFor([] { return Shows("Terminal Name"); }, WaitBoundMs(10000)));
    EXPECT_EQ(ValueOf("Terminal Name"), "Press7");
    EXPECT_TRUE(Shows("Terminal Properties"));
    EXPECT_TRUE(Shows("Monitoring"));
    EXPECT_EQ(ValueOf("Model Number"), "V1");

    // A tab click refreshes through the pane: the modules, the schedule, the properties.
    Click(TerminalViewPage::kModules);
    EXPECT_EQ(Pane().GetCurrentPage()->GetCurrentTab(), TerminalViewPage::kModules);
    Click(TerminalViewPage::kSchedule);
    // Compares the whole list, so any row besides this message fails the test.
    EXPECT_EQ(Captions(), std::vector<std::string>{"Terminal does not have a schedule"});
    Click(TerminalViewPage::kProperties);
    EXPECT_TRUE(Shows("Terminal Information"));
    EXPECT_EQ(static_cast<TerminalViewPage*>(Pane().GetCurrentPage())->GetMac(), "00:1b:44:11:3a:c7");
    Click(TerminalViewPage::kConfiguration);

    ASSERT_TRUE(Select("Hall7"));
    ASSERT_TRUE(QTest::qWaitFor([] { return Shows("Group Name"); }, WaitBoundMs(10000)));
    EXPECT_EQ(ValueOf("Group Name"), "Hall7");
    // Fails only if both captions are present together; either one alone is accepted.
    EXPECT_FALSE(Shows("Terminal Properties") && Shows("Model Number"));
    Click(TerminalViewPage::kProperties);
    EXPECT_EQ(Captions(), std::vector<std::string>{"Properties are reported by each terminal, not by a group"});
    Click(TerminalViewPage::kConfiguration);
}

TEST_F(TerminalPagesEndToEnd, TheSummaryPagesListRealRows)
{
    CComSqlQuery insert;
    // LoadBalanced is 0 and no status row is written. That decides both checks on ts55 below: no
    // row on tab 0, and the Evenload message as its value on tab 1.
    insert.SetSql("insert into TerminalServers (id, Name, IPAddress, LoadBalanced) values (55, 'ts55', '127.0.0.9', 0)");
    ASSERT_TRUE(bare->ExecuteQuery(insert)) << bare->LastErrorText;

    ASSERT_TRUE(Select("Terminals"));
    ASSERT_TRUE(dynamic_cast<TerminalsViewPage*>(Pane().GetCurrentPage()));
    EXPECT_TRUE(Shows("Total Terminals"));
    EXPECT_NE(ValueOf("Total Terminals"), "");
    EXPECT_TRUE(Shows("Terminal Models"));
    Click(1);
    EXPECT_EQ(Pane().GetEventLogList().GetColumnCount(), 4);
    Click(0);

    ASSERT_TRUE(Select("Display Servers"));
    ASSERT_TRUE(dynamic_cast<DisplayServersViewPage*>(Pane().GetCurrentPage()));
    // The one server is ts55 from the insert above. Another test in this suite that adds terminal
    // servers or cameras would upset these two numbers.
    EXPECT_EQ(ValueOf("Terminal Servers"), "1");
    EXPECT_EQ(ValueOf("IP Cameras"), "0");

    ASSERT_TRUE(Select("Terminal Servers"));
    ASSERT_TRUE(dynamic_cast<TerminalServersViewPage*>(Pane().GetCurrentPage()));
    // No Evenload status row yet: the server is absent from Status, present on Summary.
    EXPECT_FALSE(Shows("ts55"));
    Click(1);
    EXPECT_EQ(ValueOf("ts55"), "Data only available for Evenload servers");
    Click(2);
    Click(0);
    EXPECT_TRUE(server->IsConnected()) << server->LastErrorText;
    EXPECT_EQ(server->LastError, 0u) << server->LastErrorText;
}

TEST_F(TerminalPagesEndToEnd, ASummaryFollowsARowAnotherConsoleAddsPastItsInterval)
{
    // Each case names a folder, the caption of its total, and a function that adds one row through
    // bare. The lambdas need no capture because bare is a static member.
    const std::tuple<const char*, const char*, std::function<bool()>> cases[] = {
        {"Terminals", "Total Terminals",
         [] {
             // The MAC address and name differ from those of Press7, which may already be in the
             // same brevane.
             CTerminalConfiguration terminal(bare.get(), 0, "00:1b:44:11:3a:d9", "V1", KIND_TERMINAL);
             terminal.SetValue("Name", "Kiln9", false);
             return terminal.Write(nullptr);
         }},
        {"Sentrel Users", "Total Users",
         [] {
             CUserConfiguration user(bare.get(), 0, int(KIND_USER));
             user.SetName("Ann9");
             return user.Write(nullptr);
         }},
    };
    for (const auto& [folder, caption, add] : cases) {
        SCOPED_TRACE(folder);
        ASSERT_TRUE(Select(folder));
        Click(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ValueOf(caption) != "<none>"; }, WaitBoundMs(10000)));
        // Read from the page and not assumed, since other tests may have left rows behind: if it
        // shows 1, the page has to reach 2.
        const int before = std::stoi(ValueOf(caption));
        // Just after the page was filled: the change falls inside the interval and waits for its end.
        ASSERT_TRUE(add()) << bare->LastErrorText;
        const std::string after = std::to_string(before + 1);
        // Nothing is clicked or selected from here on, so the new total can only come from the
        // page refreshing itself. The bound has to stay longer than the refresh interval.
        EXPECT_TRUE(QTest::qWaitFor([&] { return ValueOf(caption) == after; }, WaitBoundMs(60000))) << ValueOf(caption);
    }
}

}  // namespace
