/*
 * Tests the main window and what it drives, from plain rule functions to a whole application on
 * scripted servers. The AppTest cases start the program with cleared settings, connect through a
 * scripted transport, then act through command ids, change messages or the mouse. Replies and
 * expected boxes must be queued before the action that uses them. A server or page that lives on a
 * test's stack must be detached from the document or view before the test ends, as the application
 * outlives it.
 */
#include "ConsoleSettings.h"
#include "CorviskTreeCtrl.h"
#include "CorvisklineApp.h"
#include "CorvisklineDoc.h"
#include "CorvisklineView.h"
#include "EventLogTestPage.h"
#include "FrameConnect.h"
#include "GoldenDump.h"
#include "LeftView.h"
#include "ListCtrlEx.h"
#include "MainFrame.h"
#include "ManualClock.h"
#include "PageRefreshRules.h"
#include "ScriptedPrompts.h"
#include "ScriptedTransport.h"
#include "TransportCall.h"
#include "TreeCtrlEx.h"
#include "TreeIds.h"
#include "platform/Settings.h"
#include "testing/BuildPath.h"
#include "testing/TestTime.h"

#include <fstream>
#include <set>

#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Lays values out by position: table, row key, operation, then up to three data values. A shorter
// row leaves the rest unset, so Terminals, 1, update, 42 puts 42 in DataColumnValue_0 and nothing
// in the other two.
CDataTable ChangeRows(const std::vector<std::vector<std::string>>& rows)
{
    CDataTable table;
    for (const char* column : {"table", "rowkey", "operation", "DataColumnValue_0", "DataColumnValue_1", "DataColumnValue_2"})
        table.AddColumn(column, 1);
    for (const auto& values : rows) {
        const int64_t row = table.AddRows(1);
        for (size_t i = 0; i < values.size(); ++i) table.SetStringAt(row, int64_t(i), values[i]);
    }
    return table;
}

TEST(PageRefreshRules, ChangeRowsConcernTheShownNodeAsTheTableSays)
{
    TREEITEMDATA terminal;
    terminal.SetTerminal("T", 42, false, 3, false, false);
    TREEITEMDATA server;
    server.SetServerNode("alpha");
    TREEITEMDATA folder;
    folder.SetFolder("Terminals", KIND_TERMINALS_FOLDER, 0);
    TREEITEMDATA users;
    users.SetUsersFolder("Users");
    // Where the id is looked for depends on the table: the first data value for Terminals, the
    // second for MonitorConnections, and for EventHistory the third, with the object type in the
    // second. A terminal's page ignores the insert of its own row, and 42x must not pass for 42.
    // An event row with the type but no id matches no terminal.
    const std::tuple<const TREEITEMDATA*, std::vector<std::string>, bool> cases[] = {
        {&terminal, {"Terminals", "1", "update", "42"}, true},
        {&terminal, {"Terminals", "1", "insert", "42"}, false},
        {&terminal, {"Terminals", "1", "update", "43"}, false},
        {&terminal, {"Terminals", "1", "update", "42x"}, false},
        {&terminal, {"MonitorConnections", "1", "insert", "m", "42"}, true},
        {&terminal, {"EventHistory", "9", "insert", "9", "terminal", "42"}, true},
        {&terminal, {"EventHistory", "9", "insert", "9", "user", "42"}, false},
        {&terminal, {"EventHistory", "9", "insert", "9", "terminal"}, false},
        {&terminal, {"ServerProperties", "1", "update"}, false},
        {&server, {"EventHistory", "9", "delete"}, true},
        {&server, {"ServerProperties", "1", "update"}, true},
        {&folder, {"TerminalProperties", "1", "update", "7"}, true},
        {&folder, {"EventHistory", "9", "insert", "9", "terminal", "1"}, true},
        // The summaries count whole tables: a row of another object moves their figures, an
        // event of another kind is not theirs.
        {&folder, {"Terminals", "5", "insert", "5"}, true},
        {&folder, {"EventHistory", "9", "insert", "9", "user", "1"}, false},
        {&users, {"Users", "5", "insert", "5"}, true},
        {&users, {"EventHistory", "9", "insert", "9", "terminal", "1"}, false},
    };
    for (const auto& [node, values, concerns] : cases) {
        const CDataTable rows = ChangeRows({values});
        EXPECT_EQ(ChangeConcernsNode(rows, 0, *node), concerns) << values[0] << " " << values[2] << " kind " << node->Kind;
    }
    // Numbers at the 64-bit limit compare as numbers.
    terminal.Id = INT64_MAX;
    // This is 2^63 - 1. Going through a double would round it up to 2^63, so the comparison has to
    // stay in integers.
    EXPECT_TRUE(ChangeConcernsNode(ChangeRows({{"Terminals", "1", "update", "9223372036854775807"}}), 0, terminal));
}

TEST(PageRefreshRules, TablesReloadAndRetabPerKindAndTab)
{
    const CDataTable deleted = ChangeRows({{"Terminals", "1", "update"}, {"EventHistory", "1", "delete"}});
    // An insert together with a delete: the event tab is expected to refresh without a full
    // reload, while the delete alone in the table above forces one.
    const CDataTable inserted = ChangeRows({{"EventHistory", "1", "insert"}, {"EventHistory", "2", "delete"}});
    const CDataTable terminals = ChangeRows({{"Terminals", "1", "update"}});
    // Refresh and reload are separate answers: the camera row wants no refresh and still has its
    // reload flag set. A null change table means that no particular rows are known; most of these
    // pages then refresh and reload, but tab 2 of sub-kind 3 does neither.
    const std::tuple<uint32_t, uint32_t, int, const CDataTable*, bool, bool> cases[] = {
        // kind, sub-kind, tab, changes, refresh, reload
        {KIND_TERMINAL, 0, 4, &deleted, true, true},
        {KIND_TERMINAL, 0, 4, &inserted, true, false},
        {KIND_TERMINAL, 0, 4, &terminals, false, false},
        {KIND_TERMINAL, 0, 0, &terminals, true, false},
        {KIND_TERMINAL, 0, 2, nullptr, true, true},
        {KIND_SERVER, 0, 4, nullptr, true, true},
        {KIND_SERVER, 0, 1, &terminals, true, false},
        {KIND_DISPLAY_SERVERS_FOLDER, 3, 2, nullptr, false, false},
        {KIND_DISPLAY_SERVERS_FOLDER, 3, 0, &terminals, true, true},
        {KIND_DISPLAY_SERVERS_FOLDER, 1, 2, &deleted, true, true},
        {KIND_CAMERA, 0, 0, &terminals, false, true},
        {KIND_VCENTER, SUB_VC_SERVER, 1, nullptr, true, true},
    };
    for (const auto& [kind, subKind, tab, changes, refresh, reload] : cases) {
        const CPageRefresh rule = ChoosePageRefresh(kind, subKind, tab);
        EXPECT_EQ(WantsRefresh(rule, changes), refresh) << kind << "/" << subKind << " tab " << tab;
        EXPECT_EQ(ReloadFlag(rule, changes), reload) << kind << "/" << subKind << " tab " << tab;
    }
    // Only the display client's rule has the tabs rebuilt when the sub-kind changes; the
    // terminal's keeps them.
    EXPECT_TRUE(ChoosePageRefresh(KIND_DISPLAY_CLIENT, 1, 0).retabOnSubKind);
    EXPECT_FALSE(ChoosePageRefresh(KIND_TERMINAL, 0, 0).retabOnSubKind);
}

TEST(MainFrame, PlacementAndFileLocationChecks)
{
    // A value outside 0 to the extent falls back to 0, not to the nearer edge: 1300 on 1280 gives
    // 0, while 1280 itself is kept.
    const std::tuple<int, int, int> placements[] = {{-50, 1280, 0}, {1300, 1280, 0}, {100, 1280, 100}, {1280, 1280, 1280}};
    for (const auto& [value, extent, expected] : placements) EXPECT_EQ(ClampPlacement(value, extent), expected) << value;
    // Only a direct child counts, and trailing slashes on the directory make no difference. A
    // shared prefix is not enough: /opt/brevane2 does not lie in /opt/brevane.
    const std::tuple<const char*, const char*, bool> files[] = {
        {"/opt/brevane/firmware.vyx.1", "/opt/brevane", true},
        {"/opt/brevane/firmware.vyx.1", "/opt/brevane/", true},
        {"/opt/brevane/firmware.vyx.1", "/opt/brevane//", true},
        {"/opt/brevane/new/firmware.vyx.1", "/opt/brevane", false},
        {"/opt/brevane2/firmware.vyx.1", "/opt/brevane", false},
        {"/opt/brevane/termcap.db", "", false},
    };
    for (const auto& [path, directory, inside] : files) EXPECT_EQ(IsInDirectory(path, directory), inside) << path << " in " << directory;
}

// The program on scripted servers: one connected through a scripted transport.
class AppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must precede InitInstance, or the application would start from values an earlier test or
        // run had stored.
        QSettings("Halvorix", "Corviskline").clear();
        ASSERT_TRUE(app.InitInstance({}));
        ForgetSavedServers(app);
    }
    CScriptedTransport& Connect(CServer& server)
    {
        // The replies go on the transport that the next connection will take, so they are queued
        // before Connect runs.
        CScriptedTransport& transport = factory.Next();
        transport.Answer("Open", "0");
        transport.Answer("Logon", "0");
        transport.Answer("Version", "0 version=13");
        transport.Answer("Events", "0 cookie=3");
        transport.Answer("GetComUserName", "0 username=\"root\"");
        // The count of -1 lets this reply serve any number of calls, as the disconnect comes at a
        // time the test does not choose.
        transport.Answer("Unadvise", "0", -1);
        EXPECT_EQ(server.Connect("root", "secret"), S_OK);
        // Drops the calls of the logon, so a test sees only what it causes itself.
        transport.ClearCalls();
        return transport;
    }
    // A listed server, connected, selected and current; its tables read empty, with answers to spare.
    CScriptedTransport& SelectConnected(const char* name, int answers)
    {
        CServer* server = app.GetServers().AddServer(name);
        CScriptedTransport& transport = Connect(*server);
        TREEITEMDATA node;
        node.SetServerNode(name);
        // Queued before SetServer, which reads the document's tables at once and uses up four of
        // the replies.
        transport.Answer("SqlQuery", "0x00000000 results=\"\" retcode=0", answers);
        app.GetDocument().SetSelection(node, nullptr);
        app.GetDocument().SetServer(server);
        return transport;
    }

    CManualClock clock;
    CScriptedPrompts prompts;
    CScriptedTransportFactory factory;
    // Declared last and so destroyed first, while the clock, the prompts and the factory it works
    // with still exist.
    CCorvisklineApp app;
};

TEST_F(AppTest, AFirstStartCentresHalfTheScreenAndWritesLastRun)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = app.GetMainFrame()->geometry();
    EXPECT_EQ(frame.size(), QSize(screen.width() / 2, screen.height() / 2));
    // A screen 1920 wide gives a frame of 960 and a left margin of 480. The screen's own offset is
    // taken off first, since the available area need not begin at 0.
    EXPECT_EQ(frame.x() - screen.x(), (screen.width() - frame.width()) / 2);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(app.GetMainFrame()->windowTitle().toStdString().rfind("Corviskline ", 0), 0u);
    EXPECT_EQ(app.GetMainFrame()->windowTitle().count(" - "), 0);
    EXPECT_FALSE(GetProfileString("Startup", "LastRun", "").empty());
    // Either a dash or a slash introduces the switch and its case does not matter, but the bare
    // word is not one.
    EXPECT_TRUE(HasRegistrationSwitch({"-regserver"}));
    EXPECT_TRUE(HasRegistrationSwitch({"/UNREGSERVER"}));
    EXPECT_FALSE(HasRegistrationSwitch({"regserver"}));
}

// A width nobody chose is not kept, so the next start fits the tree's names again; a drag keeps it.
TEST_F(AppTest, TheTreePanesWidthIsSavedOnlyOnceTheUserDraggedIt)
{
    CMainFrame& frame = *app.GetMainFrame();
    frame.SavePlacement();
    // The default of -1 comes back only if the key is absent, which shows that nothing was
    // written.
    EXPECT_EQ(GetProfileInt("Settings", "LeftFrameCX", -1), -1);
    QSplitter& splitter = frame.GetSplitter();
    // The second pane takes the remainder, so the total width stays the same.
    splitter.setSizes({260, splitter.sizes()[0] + splitter.sizes()[1] - 260});
    // QSplitter does not emit this signal for setSizes, so the test emits it to stand for a drag.
    emit splitter.splitterMoved(260, 1);
    frame.SavePlacement();
    // Compared with the real width and not with 260, because the splitter may adjust the sizes it
    // is given.
    EXPECT_EQ(GetProfileInt("Settings", "LeftFrameCX", -1), splitter.widget(0)->width());
}

TEST_F(AppTest, RemovingAServerShowsItInTheStatusBarUntilItIsGone)
{
    auto* pane = app.GetMainFrame()->findChild<QLabel*>("129");
    ASSERT_NE(pane, nullptr);
    app.GetServers().AddServer("plant-x");
    CScriptedTransport& transport = Connect(*app.GetServers().FindServer("plant-x"));
    // The connection is shut down while the text shows.
    std::string duringShutdown;
    // Runs on every call to the transport. It is set after the connection is made, so it records
    // the label only while the server is being shut down.
    transport.OnCall = [&](const std::string&) { duringShutdown = pane->text().toStdString(); };
    app.GetServers().RemoveServer("plant-x");
    EXPECT_EQ(duringShutdown, "Deleting Server plant-x");
    EXPECT_EQ(pane->text().toStdString(), "");
    EXPECT_EQ(app.GetServers().FindServer("plant-x"), nullptr);
}

TEST_F(AppTest, ShadowToggleTwiceLeavesValueAndCheck)
{
    QAction* action = app.GetCommands().Find(32825);
    app.GetCommands().UpdateStates();
    EXPECT_TRUE(action->isChecked());
    // The setting starts as on, so the first run stores 0 and the second brings back 1. The check
    // mark is read only after UpdateStates has carried the setting over to the action.
    for (int expected : {0, 1}) {
        app.GetCommands().Run(32825);
        EXPECT_EQ(GetProfileInt("Settings", "InteractiveShadow", -1), expected);
        app.GetCommands().UpdateStates();
        EXPECT_EQ(action->isChecked(), expected == 1);
    }
}

TEST_F(AppTest, TheDocumentReloadsItsTablesOnceAndKeepsReportsPerServer)
{
    CServer alpha("alpha", false, factory);
    CServer beta("beta", false, factory);
    CScriptedTransport& transport = Connect(alpha);
    CCorvisklineDoc& document = app.GetDocument();
    transport.Answer("SqlQuery", "0x00000000 results=\"\" retcode=0", 4);
    document.SetServer(&alpha);
    const std::vector<std::string> calls = transport.Calls();
    const char* tables[] = {"TerminalServerGroups", "TerminalServers", "BrevaneConfig", "OverlayOwner"};
    ASSERT_EQ(calls.size(), 4u);
    // The quote after the table name closes the query text, so a longer table name cannot match
    // and the statement ends there, without a condition.
    for (size_t i = 0; i < 4; ++i) EXPECT_NE(calls[i].find(std::string("FROM ") + tables[i] + "\""), std::string::npos) << calls[i];
    transport.ClearCalls();
    // Setting the same server again must not read the tables a second time.
    document.SetServer(&alpha);
    EXPECT_TRUE(transport.Calls().empty());

    document.SetReports("sys", "term", "user", "ts");
    // Leaving alpha stores its reports under keys that end in the server's name. Beta has none
    // stored, so its terminal report reads as empty.
    document.SetServer(&beta);
    EXPECT_EQ(GetProfileString("Settings", "TerminalReport_alpha", ""), "term");
    EXPECT_EQ(GetProfileString("Settings", "TerminalServerReport_alpha", ""), "ts");
    EXPECT_EQ(document.GetTerminalReport(), "");
    // Without a connection the tables are empty.
    EXPECT_EQ(document.BrevaneConfig.GetColumnCount(), 0);
    // Both servers are locals of this test, so the document has to let go of them before they are
    // destroyed.
    document.SetServer(nullptr);
}

TEST_F(AppTest, RestoreWithAnyLockRowStopsBeforeAnyDialog)
{
    // Exactly four replies, one for each table of the document, so the next query gets the lock
    // row queued below.
    CScriptedTransport& transport = SelectConnected("alpha", 4);
    CDataTable locks;
    locks.AddColumn("object", 3);
    locks.SetInt64(locks.AddRows(1), "object", 5);
    std::string bytes;
    // The reply carries a table as its serialised bytes, quoted as text.
    locks.ToBuffer(bytes);
    transport.Answer("SqlQuery", "0x00000000 results=" + QuoteText(bytes) + " retcode=0");
    prompts.ExpectBox("has at least one terminal/group locked", IDOK);
    EXPECT_TRUE(app.GetCommands().Run(32811));
    // A Locks table the user may not read is reported as refused, not as locks held.
    transport.Answer("SqlQuery", "0 retcode=23");
    // The error text is fetched by a call of its own after the failed query, so it needs a
    // separate reply.
    transport.Answer("GetLastErrorMsg", "0 msg=\"not authorized\"");
    prompts.ExpectBox("You do not have permission to perform this action.", IDOK);
    EXPECT_TRUE(app.GetCommands().Run(32811));
    // A recorded box is its title and its text joined by a bar.
    EXPECT_EQ(prompts.Boxes().back(), "Corviskline Server Error|You do not have permission to perform this action.");
    app.GetDocument().SetServer(nullptr);
}

TEST_F(AppTest, AServerRemovedWhileTheFilePickerIsOpenIsNotUsedAfterIt)
{
    // Backup, Restore, Install TermCap and Install Firmware.
    for (const int command : {32812, 32811, 32791, 32793}) {
        SCOPED_TRACE(command);
        // The document's tables, and for Restore no lock row.
        SelectConnected("alpha", 5);
        prompts.ExpectFile("/tmp/alpha_backup.db", [&] {
            // Detached first, so the document does not go on pointing at a server that has been
            // removed.
            app.GetDocument().SetServer(nullptr);
            app.GetServers().RemoveServer("alpha");
        });
        // The picker still returns a path, so the command carries on past it and has to notice
        // that its server is gone. True means only that the command was handled.
        EXPECT_TRUE(app.GetCommands().Run(command));
        EXPECT_EQ(app.GetServers().FindServer("alpha"), nullptr);
    }
}

TEST_F(AppTest, ChangesWithinTheIntervalGiveOneRefreshNowAndOneOnTheTimer)
{
    CServer* server = app.GetServers().AddServer("alpha");
    CScriptedTransport& transport = Connect(*server);
    transport.Answer("SqlQuery", "0x00000000 results=\"\" retcode=0", 4);
    // Counts how often it is filled, which is how the test sees a refresh.
    CEventLogTestPage page("terminal", 4);
    CCorvisklineView& view = app.GetMainFrame()->GetRightPane();
    view.SetPageFor(KIND_TERMINAL, -1, &page);
    TREEITEMDATA terminal;
    terminal.SetTerminal("T", 42, false, 3, false, false);
    app.GetDocument().SetSelection(terminal, nullptr);
    app.GetDocument().SetServer(server);
    app.GetDocument().UpdateAllViews();
    EXPECT_EQ(page.fills, 1);
    // Moves past the interval since the first fill, so that the first change below can refresh at
    // once.
    clock.Advance(1000);
    const CDataTable change = ChangeRows({{"Terminals", "1", "update", "42"}});
    // Ten changes 40 ms apart take 400 ms. The first fills the page immediately, giving 2; the
    // other nine fall inside the interval and merge into one pending refresh, which the timer runs
    // as fill 3.
    for (int i = 0; i < 10; ++i) {
        auto message = std::make_unique<CPostedMessage>(1132);
        message->server = "alpha";
        message->rows = std::make_unique<CDataTable>(change);
        // sendEvent delivers before it returns and does not take ownership, so the unique_ptr
        // still frees the message.
        QCoreApplication::sendEvent(&view, message.get());
        clock.Advance(40);
    }
    EXPECT_EQ(page.fills, 2);
    EXPECT_TRUE(view.IsRefreshPending());
    clock.Advance(1000);
    EXPECT_EQ(page.fills, 3);
    // Another server's change is dropped; an insert of the terminal does not concern its page.
    clock.Advance(2000);
    // Two seconds have passed, so a wanted refresh would run at once and show in the count.
    for (const auto& [name, operation] : {std::pair{"beta", "update"}, std::pair{"alpha", "insert"}}) {
        auto message = std::make_unique<CPostedMessage>(1132);
        message->server = name;
        message->rows = std::make_unique<CDataTable>(ChangeRows({{"Terminals", "1", operation, "42"}}));
        QCoreApplication::sendEvent(&view, message.get());
    }
    EXPECT_EQ(page.fills, 3);
    // The page lives on this test's stack, so the view gets its bare page back before it is
    // destroyed.
    view.SetPageFor(KIND_TERMINAL, -1, &view.GetBarePage());
    app.GetDocument().UpdateAllViews();
    app.GetCommands().UpdateStates();
    EXPECT_FALSE(app.GetCommands().Find(32835)->isEnabled());
    app.GetDocument().SetServer(nullptr);
}

TEST_F(AppTest, TrayCallbackRestoresOrShowsItsMenu)
{
    CMainFrame& frame = *app.GetMainFrame();
    frame.showMinimized();
    frame.OnTrayNotify(515);
    EXPECT_FALSE(frame.isMinimized());
    prompts.ExpectMenu("");
    frame.OnTrayNotify(516);
    // Minimised, the window keeps the placement it had.
    frame.setGeometry(10, 20, 500, 400);
    // Stores a width of 500. The second save, made while the window is minimised, must not replace
    // it with the minimised size.
    frame.SavePlacement();
    frame.showMinimized();
    frame.SavePlacement();
    EXPECT_EQ(GetProfileInt("Settings", "MainFrameCX", 0), 500);
}

TEST_F(AppTest, AddServerRefusesEmptyAndListedNames)
{
    app.GetServers().AddServer("Alpha");
    // ALPHA is refused while Alpha is listed, so names compare without regard to case; the box
    // repeats the name as it was typed.
    for (const auto& [typed, box] : {std::pair{"", "Please enter a Corviskline Server name"},
                                     std::pair{"ALPHA", "Already Administrating Corviskline Server ALPHA"}}) {
        // The handler captures this string by value, so it keeps its own copy of the name.
        const std::string name = typed;
        prompts.ExpectDialog("IDD_166", [name](QDialog& dialog) {
            dialog.findChild<QLineEdit*>("1091")->setText(QString::fromStdString(name));
            dialog.done(IDOK);
            return IDOK;
        });
        prompts.ExpectBox(box, IDOK);
        app.GetCommands().Run(32794);
    }
    EXPECT_EQ(app.GetServers().GetCount(), 1);
}

TEST_F(AppTest, TheBusyIconFollowsTheCallsAndPrintingNeedsTheRightFromVersion11)
{
    QLabel* icon = app.GetMainFrame()->statusBar()->findChild<QLabel*>("130");
    ShowBusy(true);
    // The status bar icon records the image it shows in a property: 176 while a call runs and 177
    // when idle.
    EXPECT_EQ(icon->property("imageId").toInt(), 176);
    ShowBusy(false);
    EXPECT_EQ(icon->property("imageId").toInt(), 177);

    CServer* server = app.GetServers().AddServer("alpha");
    CScriptedTransport& transport = Connect(*server);
    transport.Answer("SqlQuery", "0x00000000 results=\"\" retcode=0", 4);
    app.GetDocument().SetServer(server);
    app.GetDocument().UpdateAllViews();
    // The scripted server reports version 13, so the print right is asked for. The reply grants
    // Connect alone, and printing is refused.
    transport.Answer("GetPermissions", "0 permissions=[\"Connect\"]");
    prompts.ExpectBox("You do not have permission to print", IDOK);
    EXPECT_TRUE(app.GetCommands().Run(57607));
    app.GetDocument().SetServer(nullptr);
}

// An account without the connect right, as the frame shows its server after the refusal: every
// command it can reach (the menu bar, the tree's menu and double click on the server node, the
// page's tabs) is greyed or does nothing; the console's own commands and those that connect,
// disconnect or remove the server stay.
TEST_F(AppTest, AnAccountWithoutTheConnectRightReachesNothingThatReadsOrChangesTheServer)
{
    CLeftView& tree = app.GetMainFrame()->GetLeftPane();
    tree.AddServer("alpha");
    tree.SelectServer("alpha");
    CServer* server = app.GetServers().FindServer("alpha");
    ASSERT_NE(server, nullptr);
    CScriptedTransport& transport = factory.Next();
    // The same logon replies as in Connect, but sent here by hand because the rights queued below
    // lack Connect and a box must be expected first.
    for (const auto& [call, reply] : {std::pair{"Open", "0"}, std::pair{"Logon", "0"}, std::pair{"Version", "0 version=13"},
                                      std::pair{"Events", "0 cookie=3"}, std::pair{"GetComUserName", "0 username=\"nobody\""}})
        transport.Answer(call, reply);
    transport.Answer("GetPermissions", R"(0 permissions=["Read"])", -1);
    transport.Answer("Unadvise", "0", -1);
    prompts.ExpectBox("You do not have permission to connect to this Brevane", IDOK);
    // The connection itself succeeds; the refusal shows only in ConnectRefused and in the box.
    ASSERT_EQ(server->Connect("nobody", "secret"), S_OK);
    // Handling one posted event may post another, so several rounds are run to let the refusal
    // reach the window.
    for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(server->ConnectRefused);
    ASSERT_EQ(app.GetDocument().GetSelectedNode().Kind, KIND_SERVER);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    transport.ClearCalls();
    // What the server is asked meanwhile: nothing but the account's own rights.
    const auto serverCalls = [&transport] {
        // Leaves out the rights queries and empties the log, so each use reports only the calls
        // made since the one before.
        std::vector<std::string> calls;
        for (const std::string& call : transport.Calls())
            if (call.rfind("GetPermissions", 0) != 0) calls.push_back(call);
        transport.ClearCalls();
        return calls;
    };

    // The console's own, and connecting, disconnecting and removing the server.
    const std::set<int> stays = {32794, 32795, 32806, ID_DELETE, 59393, 32804, 57664, 32825, 32829, 32834, ID_FIND, ID_FIND_NEXT};
    // Enabled, but nothing for the server's page: the shadow's keys, full screen, the tree's filter.
    const std::set<int> doNothing = {32822, 32826, 32827, 32830, 32831, 32832, 32833, 32835};
    CCommandTable& commands = app.GetCommands();
    commands.UpdateStates();
    for (QAction* menu : app.GetMainFrame()->menuBar()->actions())
        for (QAction* entry : menu->menu()->actions()) {
            if (entry->isSeparator()) continue;
            // An entry's object name is its command id in decimal, which the two sets above are
            // keyed by.
            const int id = entry->objectName().toInt();
            SCOPED_TRACE(menu->text().toStdString() + " > " + entry->text().toStdString());
            if (stays.count(id)) continue;
            if (!doNothing.count(id)) {
                EXPECT_FALSE(entry->isEnabled());
                continue;
            }
            // Each runs twice, so a toggle is back where it was.
            for (int run = 0; run < 2; ++run) commands.Run(id);
            EXPECT_EQ(serverCalls(), std::vector<std::string>{});
        }

    CCorviskTreeCtrl& treeCtrl = tree.GetTreeCtrl();
    HTREEITEM node = treeCtrl.currentItem();
    ASSERT_NE(node, nullptr);
    QMenu menu;
    // Built directly from the node's data, without opening the menu, which would wait for a
    // choice.
    treeCtrl.BuildContextMenu(menu, *CTreeCtrlEx::GetItemData(node));
    for (QAction* entry : menu.actions()) {
        const int id = entry->objectName().toInt();
        if (entry->isSeparator()) continue;
        EXPECT_EQ(entry->isEnabled(), id == ID_RECONNECT || id == ID_DELETE) << entry->text().toStdString();
    }

    // A double click on the node opens no properties (a dialog would fail the script).
    QTest::mouseDClick(treeCtrl.viewport(), Qt::LeftButton, {}, treeCtrl.visualItemRect(node).center());
    EXPECT_EQ(serverCalls(), std::vector<std::string>{});

    // Every tab of the server's page says why, the Report tab too, and none raises a box.
    CCorvisklineView& pane = app.GetMainFrame()->GetRightPane();
    for (int tab = 0; tab < pane.GetTabs().count(); ++tab) {
        SCOPED_TRACE(pane.GetTabs().tabText(tab).toStdString());
        pane.GetTabs().setCurrentIndex(tab);
        // Lets work posted by the tab change finish before the list is read.
        QCoreApplication::sendPostedEvents();
        // This tab is exempt from the text check only; any call it makes still counts after the
        // loop.
        if (pane.GetTabs().tabText(tab) == "Event Log") continue;
        ASSERT_GE(pane.GetMainList().GetItemCount(), 1);
        EXPECT_TRUE(pane.GetMainList().isVisible());
        EXPECT_EQ(pane.GetMainList().GetItemText(0, 1), "You do not have permission to connect to this Brevane");
    }
    EXPECT_EQ(serverCalls(), std::vector<std::string>{});
    // The one box is the refusal at the logon; nothing since has raised another.
    EXPECT_EQ(prompts.Boxes().size(), 1u);
    pane.GetTabs().setCurrentIndex(0);
    app.GetDocument().SetServer(nullptr);
}

// Every menu of the bar with each entry's id, text, state and check.
std::string DumpMenus(QMainWindow& frame)
{
    // Gives one line for a menu and an indented line for an entry, such as 32825, its text in
    // quotes, then checked. Disabled and checked are written only when they apply, and separators
    // are left out.
    std::string text;
    for (QAction* menu : frame.menuBar()->actions()) {
        text += menu->text().toStdString() + "\n";
        QMenu* items = menu->menu();
        // Emits the signal as opening the menu would, so entries brought up to date at that moment
        // are dumped in their current state.
        QMetaObject::invokeMethod(items, "aboutToShow");
        for (QAction* item : items->actions()) {
            if (item->isSeparator()) continue;
            text += "  " + item->objectName().toStdString() + " \"" + item->text().toStdString() + "\"" +
                    (item->isEnabled() ? "" : " disabled") + (item->isChecked() ? " checked" : "") + "\n";
        }
    }
    return text;
}

TEST_F(AppTest, MenuStatesWithoutAndWithAConnectedServer)
{
    ExpectGolden("app", "menus-no-server", DumpMenus(*app.GetMainFrame()));
    CServer* server = app.GetServers().AddServer("alpha");
    CScriptedTransport& transport = Connect(*server);
    // Answers for the four tables the document reads when its server is set.
    transport.Answer("SqlQuery", "0x00000000 results=\"\" retcode=0", 4);
    // The server's page reads its settings whenever it fills.
    transport.AnswerContaining("SqlQuery", "SELECT * FROM BrevaneConfig", "0x00000000 results=\"\" retcode=0", -1);
    TREEITEMDATA node;
    node.SetServerNode("alpha");
    app.GetDocument().SetSelection(node, nullptr);
    app.GetDocument().SetServer(server);
    // The page has to be filled for the selected server before the menu states are dumped.
    app.GetDocument().UpdateAllViews();
    ExpectGolden("app", "menus-connected-server", DumpMenus(*app.GetMainFrame()));
    app.GetDocument().SetServer(nullptr);
}

}  // namespace

namespace {

TEST(CorvisklineProgram, TheRegistrationSwitchesEndAtOnceWithoutAWindow)
{
    for (const char* word : {"-regserver", "/UnregServer"}) {
        QProcess program;
        program.start(QString::fromStdString(CORVISKLINE_EXE), {word});
        // Also false if the program cannot be started. The bound keeps a program that opened a
        // window and stayed from hanging the test.
        ASSERT_TRUE(program.waitForFinished(WaitBoundMs(30000))) << word;
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << word;
    }
}

}  // namespace

namespace {

TEST(SettingsFile, OnlyAFileThatExistsButCannotBeReadIsReported)
{
    const std::string folder = QDir::tempPath().toStdString();
    const std::string readable = folder + "/brevane-readable.conf";
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the file is read.
    std::ofstream(readable) << "[Corviskline]\nLogOutput=1\n";
    // A missing file is no problem to report. The folder itself serves as the path that exists but
    // cannot be read as a file.
    const std::tuple<std::string, bool> cases[] = {{readable, false}, {folder + "/no-such.conf", false}, {folder, true}};
    for (const auto& [path, reported] : cases) {
        SetSettingsPath(path);
        EXPECT_EQ(!SettingsFileProblem().empty(), reported) << path;
    }
    // The path holds for the whole process, so the folder from the last case must not stay set for
    // later tests.
    SetSettingsPath("");
}

}  // namespace
