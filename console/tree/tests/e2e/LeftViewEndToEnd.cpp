// The tree pane against a real brevane: the main frame's tree follows what a second, bare console
// does through the configuration objects and statements, terminal servers and display clients
// among them; Disable from the frame's command table changes the server's rows, whose events
// change the tree again; a stopped server empties the branch and a restarted one is built again,
// brought back by each way a user has; a user whose group has no rights row gets no tree.
#include "BrevaneUnderTest.h"
#include "ComSqlQuery.h"
#include "CommandTable.h"
#include "CorvisklineApp.h"
#include "CorvisklineDoc.h"
#include "FrameConnect.h"
#include "GroupConfiguration.h"
#include "LeftView.h"
#include "MainFrame.h"
#include "MessageRecorder.h"
#include "ScriptedPrompts.h"
#include "Server.h"
#include "ServerInterface.h"
#include "TerminalConfiguration.h"
#include "TreeDump.h"
#include "TreeIds.h"
#include "UserIds.h"
#include "WizardDriver.h"
#include "testing/TestTime.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <tuple>

#include <gtest/gtest.h>

namespace {

// The dump's line of the node with that text.
std::string Line(const std::string& dump, const std::string& text)
{
    // Searching with the quotes included keeps "Press1" from finding "Press10". The first match
    // wins, and a missing label gives an empty string. On the first line no newline is found
    // before it, so the cut starts at 0; on the last line the length is too large and substr()
    // stops at the end.
    const size_t at = dump.find("\"" + text + "\"");
    if (at == std::string::npos) return {};
    const size_t start = dump.rfind('\n', at);
    return dump.substr(start == std::string::npos ? 0 : start + 1, dump.find('\n', at) - (start == std::string::npos ? 0 : start + 1));
}

// Depth of a dump line: two spaces a level.
size_t Depth(const std::string& line) { return line.find_first_not_of(' ') / 2; }

// The search goes on one character after a match, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// One server, one console with a frame and one bare console serve the whole suite, so rows written
// by a test are still there in the next. Tests therefore use names and hardware addresses of their
// own and release the locks they take.
class LeftViewEndToEnd : public ::testing::Test
{
protected:
    // The order matters: the server must run before a console can connect, and the prompts must
    // exist before the application can show a box. The suite starts once the tree is built and the
    // bare console is logged on.
    static void SetUpTestSuite()
    {
        brevane = std::make_unique<CBrevaneUnderTest>();
        prompts = std::make_unique<CScriptedPrompts>();
        app = std::make_unique<CCorvisklineApp>();
        ASSERT_TRUE(app->InitInstance({}));
        ASSERT_TRUE(AddServerAsRoot(*app, *prompts, brevane->Address()));
        server = app->GetServers().FindServer(brevane->Address());
        ASSERT_NE(server, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([] { return Built(); }, WaitBoundMs(60000))) << server->LastErrorText;
        bare = std::make_unique<CServer>(brevane->Address(), false);
        ASSERT_EQ(bare->Connect("root", kRootPassword), S_OK) << bare->LastErrorText;
    }
    // Takes things down in the reverse order, so both consoles are gone before the server they
    // talk to.
    static void TearDownTestSuite()
    {
        bare.reset();
        app.reset();
        prompts.reset();
        brevane.reset();
    }
    // A new console on the saved settings, its server list with it.
    static void RestartConsole()
    {
        // The pointer belongs to the application's server list, so it is cleared before the
        // application goes and looked up again in the new one.
        server = nullptr;
        app.reset();
        // The old application is destroyed on the line before. An assignment alone would build the
        // new one while the old one was still alive.
        app = std::make_unique<CCorvisklineApp>();
        ASSERT_TRUE(app->InitInstance({}));
        server = app->GetServers().FindServer(brevane->Address());
        ASSERT_NE(server, nullptr);
    }
    // Fetched from the current application on each call; a reference kept over RestartConsole()
    // would point into the destroyed one.
    static CLeftView& View() { return app->GetMainFrame()->GetLeftPane(); }
    // The tree counts as built when the server node exists and its record has state 3. Tests wait
    // for this after a connection and for its opposite after a stop.
    static bool Built() { return View().m_serverNode && CTreeCtrlEx::GetItemData(View().m_serverNode)->State == 3; }
    static std::string Dump() { return DumpTree(View().GetTreeCtrl()); }
    // Waits for the tree to show what the condition asks of its dump.
    static bool Shows(const std::function<bool(const std::string&)>& condition)
    {
        // The wait keeps the event loop running, which is what lets the tree take in the server's
        // changes. The dump is made afresh for each try.
        return QTest::qWaitFor([&] { return condition(Dump()); }, WaitBoundMs(20000));
    }

    // The rows of the bare console's query; none when it failed.
    static CDataTable Rows(const std::string& sql)
    {
        // Goes through the bare console, so the answer is what the server has stored and not what
        // the frame believes. The bare console must be connected, which it is not during the
        // restart tests.
        CComSqlQuery query;
        query.SetSql(sql);
        CDataTable rows;
        if (!bare->Query(query, rows)) return CDataTable();
        return rows;
    }
    // The first cell of the bare console's query, or -1.
    static int64_t IdOf(const std::string& sql)
    {
        // With -1 for a failed query, a check that a count equals 0 cannot pass just because the
        // query did not run.
        const CDataTable rows = Rows(sql);
        return rows.GetRowCount() == 0 ? -1 : rows.GetInt64At(0, 0);
    }

    // The first cell of the bare console's query as text, or empty.
    static std::string TextOf(const std::string& sql)
    {
        // A failed query, a missing row and a stored empty text look the same here, so a test that
        // compares two results should first make sure that one is not empty.
        const CDataTable rows = Rows(sql);
        return rows.GetRowCount() == 0 ? std::string() : rows.GetStringAt(0, 0);
    }
    // Types the text into the edit of the sheet's shown page, as a user replaces what it held.
    static bool Type(CWizardSheet& sheet, int id, const std::string& text)
    {
        // The control is looked for on the active page alone. The result is false when there is no
        // such page or control, so the caller can report it.
        auto* edit = sheet.GetActivePage() ? sheet.GetActivePage()->Item<QLineEdit>(id) : nullptr;
        if (!edit) return false;
        edit->selectAll();
        // Real key events are sent instead of setting the text, so the page reacts as it would to
        // typing. The pending events are then handled before the caller goes on.
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, QString::fromStdString(text));
        QCoreApplication::processEvents();
        return true;
    }
    // The count dialog of Create Test Terminals, given the count typed; first a count too large
    // for a number when asked, which the dialog refuses.
    static void ExpectTestTerminalCount(const std::string& count, bool tooLargeFirst)
    {
        // The script runs after this function has returned, so count and the flag are captured by
        // value. Edit and button are found by object names made of their control ids.
        prompts->ExpectDialog("IDD_392", [count, tooLargeFirst](QDialog& dialog) {
            auto* edit = dialog.findChild<QLineEdit*>("1425");
            auto* ok = dialog.findChild<QPushButton*>("1");
            // Cancelling when a control is missing lets the command end, and the caller's checks
            // on the stored rows then fail.
            if (!edit || !ok) return IDCANCEL;
            if (tooLargeFirst) {
                edit->clear();
                QTest::keyClicks(edit, "99999999999");
                // The box comes up during the click, so its answer must be lined up before.
                prompts->ExpectBox("Please enter an integer.", IDOK);
                ok->click();
                EXPECT_EQ(dialog.result(), 0) << "the refused count keeps the dialog open";
            }
            edit->clear();
            QTest::keyClicks(edit, QString::fromStdString(count));
            ok->click();
            return dialog.result();
        });
    }

    static inline std::unique_ptr<CBrevaneUnderTest> brevane;
    static inline std::unique_ptr<CScriptedPrompts> prompts;
    static inline std::unique_ptr<CCorvisklineApp> app;
    static inline std::unique_ptr<CServer> bare;
    // Borrowed from the application's server list, never deleted here, and replaced by
    // RestartConsole().
    static inline CServer* server = nullptr;
};

TEST_F(LeftViewEndToEnd, TheTreeFollowsACreateRenameLockAndMoveOfAnotherConsole)
{
    // The terminal is written by the bare console with parent 0, so the frame can learn of it only
    // through the server's events.
    CTerminalConfiguration terminal(bare.get(), 0, "00:1b:44:11:3a:b7", "V1", KIND_TERMINAL);
    terminal.SetValue("Name", "Press9", false);
    ASSERT_TRUE(terminal.Write(nullptr)) << bare->LastErrorText;
    const int64_t id = terminal.GetId();
    ASSERT_TRUE(Shows([](const std::string& dump) { return Line(dump, "Press9").find("kind 4 sub 0") != std::string::npos; })) << Dump();
    EXPECT_EQ(Depth(Line(Dump(), "Press9")), 2u) << "below Terminals";
    const std::string created = Dump();
    // The label is at the same place searched from the front and from the back, so it occurs once.
    EXPECT_EQ(created.find(" \"Press9\" image"), created.rfind(" \"Press9\" image"))
        << "one node, however many connections of this program heard the rows\n" << created;

    // The row is changed by a plain statement and not through a configuration object, so the tree
    // has to follow the row itself. The wait asks for the new label and for the old one to be
    // gone, which rules out a second node.
    ASSERT_TRUE(bare->SqlQueries({"UPDATE Terminals SET Value = 'Press10' WHERE TerminalId = " + std::to_string(id) +
                                  " AND Attribute = 'Name'"}));
    ASSERT_TRUE(Shows([](const std::string& dump) { return !Line(dump, "Press10").empty() && Line(dump, "Press9").empty(); }))
        << Dump();

    bool locked = false;
    ASSERT_TRUE(bare->Lock("Terminals", id, locked, false));
    ASSERT_TRUE(locked);
    // The first flag in the dump turns to 1 while the terminal is locked.
    ASSERT_TRUE(Shows([](const std::string& dump) { return Line(dump, "Press10").find("flags 1") != std::string::npos; })) << Dump();

    CGroupConfiguration group(bare.get(), 0);
    group.SetValue("Name", "Hall", false);
    ASSERT_TRUE(group.Write(nullptr)) << bare->LastErrorText;
    ASSERT_TRUE(Shows([](const std::string& dump) { return Line(dump, "Hall").find("kind 2 ") != std::string::npos; })) << Dump();
    // Moving a terminal changes nothing but its parent in the Tree table. Its depth goes from 2,
    // directly below Terminals, to 3, below the group.
    ASSERT_TRUE(bare->SqlQueries({"UPDATE Tree SET ParentId = " + std::to_string(group.GetId()) + " WHERE TerminalId = " +
                                  std::to_string(id)}));
    ASSERT_TRUE(Shows([](const std::string& dump) { return Depth(Line(dump, "Press10")) == 3; })) << Dump();
    const std::string dump = Dump();
    // A parent is printed before its children, so "Hall" must come first.
    EXPECT_LT(dump.find("\"Hall\""), dump.find("\"Press10\""));

    bool unlocked = false;
    // Later tests expect the whole Locks table to be empty, so a lock left here would make them
    // fail.
    bare->Unlock("Terminals", id, unlocked, false);
}

TEST_F(LeftViewEndToEnd, ARenamedTerminalServerAndANewMemberReachTheTree)
{
    ASSERT_TRUE(bare->SqlQueries({"INSERT INTO TerminalServers (Name, IPAddress) VALUES ('ts-east', '10.0.0.20')",
                                  "INSERT INTO TerminalServers (Name, IPAddress) VALUES ('ts-west', '10.0.0.21')"}))
        << bare->LastErrorText;
    // The ids are read back because a group definition keeps its members as a text of server ids.
    const int64_t east = IdOf("SELECT id FROM TerminalServers WHERE Name = 'ts-east'");
    const int64_t west = IdOf("SELECT id FROM TerminalServers WHERE Name = 'ts-west'");
    ASSERT_TRUE(bare->SqlQueries({"INSERT INTO TerminalServerGroups (Name, GroupType, TerminalServers) VALUES ('Office', 'RDP', '" +
                                  std::to_string(east) + "')"}));
    // The definition below Terminal Services with its one member.
    ASSERT_TRUE(Shows([](const std::string& dump) {
        // The server shows twice, once in the list of terminal servers and once as a member below
        // Office, while the definition itself shows once.
        return Count(dump, "\"ts-east\" image") == 2 && Count(dump, "\"Office\" image") == 1;
    }))
        << Dump();

    // Just the server's own row changes, yet both nodes must take the new name and none may keep
    // the old one.
    ASSERT_TRUE(bare->SqlQueries({"UPDATE TerminalServers SET Name = 'ts-north' WHERE id = " + std::to_string(east)}));
    ASSERT_TRUE(Shows([](const std::string& dump) {
        return Count(dump, "\"ts-north\" image") == 2 && Count(dump, "\"ts-east\" image") == 0;
    }))
        << Dump();

    // Members are separated by ';', so ids 1 and 2 would be stored as "1;2". The second server
    // then goes from one node to two.
    ASSERT_TRUE(bare->SqlQueries({"UPDATE TerminalServerGroups SET TerminalServers = '" + std::to_string(east) + ";" +
                                  std::to_string(west) + "' WHERE Name = 'Office'"}));
    ASSERT_TRUE(Shows([](const std::string& dump) { return Count(dump, "\"ts-west\" image") == 2; })) << Dump();
    // Takes the first definition below Terminal Services, so the test relies on Office being the
    // first one there.
    HTREEITEM office = View().m_terminalServices->child(0);
    ASSERT_NE(office, nullptr);
    EXPECT_EQ(office->childCount(), 2) << Dump();
}

TEST_F(LeftViewEndToEnd, DisableFromTheFrameChangesTheRowsAndTheEventsTheImages)
{
    CGroupConfiguration group(bare.get(), 0);
    group.SetValue("Name", "Packing", false);
    ASSERT_TRUE(group.Write(nullptr)) << bare->LastErrorText;
    std::vector<int64_t> ids;
    // One terminal starts enabled and one disabled, so the check at the end shows that the command
    // leaves both disabled and does not flip them.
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
            // Waits for both members and for the first one's name, so that the image noted next is
            // that of a finished node.
            groupNode = View().FindTerminalGroup(group.GetId());
            return groupNode && groupNode->childCount() == 2 && View().FindTerminalInFolder(ids[0]) &&
                   CTreeCtrlEx::GetItemData(View().FindTerminalInFolder(ids[0]))->Name == "Pack 1";
        },
        WaitBoundMs(20000)))
        << Dump();
    HTREEITEM first = View().FindTerminalInFolder(ids[0]);
    // Kept to show later that the picture changes with the flag.
    const int image = View().GetTreeCtrl().GetNodeImage(first);
    EXPECT_FALSE(CTreeCtrlEx::GetItemData(first)->Disabled);

    View().GetTreeCtrl().SelectAndNotify(groupNode);
    CCommandTable& commands = app->GetCommands();
    // The menu text depends on the selected node, so the states are refreshed after the selection
    // and before the text is read.
    commands.UpdateStates();
    EXPECT_EQ(commands.Find(ID_DISABLE)->text().toStdString(), "&Disable Group Terminals");
    ASSERT_TRUE(commands.Run(ID_DISABLE));
    // The command changes rows on the server, and the node follows when the events arrive. It is
    // looked up again on each try, so the test does not count on the old node surviving the
    // change.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        HTREEITEM node = View().FindTerminalInFolder(ids[0]);
        return node && CTreeCtrlEx::GetItemData(node)->Disabled;
    }, WaitBoundMs(20000))) << Dump();
    EXPECT_NE(View().GetTreeCtrl().GetNodeImage(View().FindTerminalInFolder(ids[0])), image);
    // The comparison inside the statement gives 1 or 0, so IdOf() returns 1 for a stored YES, 0
    // for another value and -1 when the row is missing.
    for (const int64_t id : ids)
        EXPECT_EQ(IdOf("SELECT Value = 'YES' FROM Terminals WHERE Attribute = 'Disabled' AND TerminalId = " + std::to_string(id)), 1)
            << id;
}

TEST_F(LeftViewEndToEnd, ALockHeldByTheBareConsoleRefusesTheFramesModify)
{
    CTerminalConfiguration terminal(bare.get(), 0, "00:1b:44:11:5a:01", "V1", KIND_TERMINAL);
    terminal.SetValue("Name", "Gate1", false);
    ASSERT_TRUE(terminal.Write(nullptr)) << bare->LastErrorText;
    const int64_t id = terminal.GetId();
    ASSERT_TRUE(QTest::qWaitFor([&] { return View().FindTerminalInFolder(id) != nullptr; }, WaitBoundMs(20000))) << Dump();
    bool locked = false;
    // The bare console takes the lock, so to the frame it belongs to someone else.
    ASSERT_TRUE(bare->Lock("Terminals", id, locked, false));
    ASSERT_TRUE(locked);
    View().GetTreeCtrl().SelectAndNotify(View().FindTerminalInFolder(id));
    // The box blocks the command until it is answered, so the answer is scripted first.
    prompts->ExpectBox("Unable to Lock Terminal \n", IDOK);
    View().OnModify();
    EXPECT_EQ(prompts->Boxes().back(), "Corviskline|Unable to Lock Terminal \n");
    bool done = false;
    // Given back so that later tests find the Locks table empty.
    bare->Unlock("Terminals", id, done, false);
}

TEST_F(LeftViewEndToEnd, ALabelEditRenamesTheTerminalOnTheServer)
{
    CTerminalConfiguration terminal(bare.get(), 0, "00:1b:44:11:5a:02", "V1", KIND_TERMINAL);
    terminal.SetValue("Name", "Dock1", false);
    ASSERT_TRUE(terminal.Write(nullptr)) << bare->LastErrorText;
    const int64_t id = terminal.GetId();
    ASSERT_TRUE(QTest::qWaitFor([&] { return View().FindTerminalInFolder(id) != nullptr; }, WaitBoundMs(20000))) << Dump();
    View().GetTreeCtrl().SelectAndNotify(View().FindTerminalInFolder(id));
    View().OnRename();
    // The editor opened by the rename is a child of the tree's viewport; finding none means the
    // node did not go into editing.
    auto* editor = View().GetTreeCtrl().viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // The blanks around the name must be gone in the stored row, which is compared with plain
    // 'Dock2'.
    editor->setText(" Dock2 ");
    // Straight to the editor: the shown frame's key events go to whichever window is active.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(editor, &enter);
    // The delegate commits and closes on a queued call.
    QCoreApplication::processEvents();
    // The row is checked before the tree: the edit writes to the server at once, while the label
    // follows with the event.
    EXPECT_EQ(IdOf("SELECT Value = 'Dock2' FROM Terminals WHERE Attribute = 'Name' AND TerminalId = " + std::to_string(id)), 1);
    ASSERT_TRUE(Shows([](const std::string& dump) { return !Line(dump, "Dock2").empty() && Line(dump, "Dock1").empty(); }))
        << Dump();
    EXPECT_EQ(IdOf("SELECT count(*) FROM Locks WHERE [table] = 'Terminals' AND object = " + std::to_string(id)), 0)
        << "the rename's lock is released";
}

TEST_F(LeftViewEndToEnd, AGroupDeletedWithYesLeavesNoRowAndTheBareConsoleHearsIt)
{
    CGroupConfiguration group(bare.get(), 0);
    group.SetValue("Name", "Yard", false);
    ASSERT_TRUE(group.Write(nullptr)) << bare->LastErrorText;
    CTerminalConfiguration terminal(bare.get(), group.GetId(), "00:1b:44:11:5a:03", "V1", KIND_TERMINAL);
    terminal.SetValue("Name", "Yard1", false);
    ASSERT_TRUE(terminal.Write(nullptr)) << bare->LastErrorText;
    // Group and terminal share the TerminalId column, so one list of both ids serves the checks on
    // both tables.
    const std::string ids = std::to_string(group.GetId()) + "," + std::to_string(terminal.GetId());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        HTREEITEM node = View().FindTerminalGroup(group.GetId());
        return node && node->childCount() == 1;
    }, WaitBoundMs(20000))) << Dump();
    CMessageRecorder heard;
    // Registered before the delete, since a change made earlier would not be heard. It stands for
    // another console that watches the Tree table.
    bare->RegisterWindow(heard.Target(), 1300, "Tree", "", "");
    View().GetTreeCtrl().SelectAndNotify(View().FindTerminalGroup(group.GetId()));
    // Yes deletes the terminals along with the group; both must then be gone from Tree and from
    // Terminals.
    prompts->ExpectBox("Do you want to delete the Terminals for Group Yard as well?", IDYES);
    View().OnDelete();
    for (const char* table : {"Tree", "Terminals"})
        EXPECT_EQ(IdOf(std::string("SELECT count(*) FROM ") + table + " WHERE TerminalId IN (" + ids + ")"), 0) << table;
    std::vector<std::string> lines;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // Take() is called on each try, so the lines are gathered outside the wait to keep what
        // has been heard.
        for (std::string& line : heard.Take()) lines.push_back(std::move(line));
        return !lines.empty();
    }, WaitBoundMs(20000)));
    // The recorder is a local object, so it is unregistered before it goes out of scope.
    bare->UnregisterWindow(heard.Target().get());
    ASSERT_TRUE(Shows([](const std::string& dump) { return Line(dump, "Yard").empty() && Line(dump, "Yard1").empty(); })) << Dump();
}

TEST_F(LeftViewEndToEnd, AUserAddedFromTheFrameIsModifiedUnderItsLockAndRefusedWhileHeldElsewhere)
{
    ASSERT_NE(View().m_users, nullptr);
    View().GetTreeCtrl().SelectAndNotify(View().m_users);
    std::string caption;
    // The script plays the user: it shows the sheet so that its page takes typed input, fills in
    // the name and the same password twice, and presses Finish. The result comes from the sheet
    // itself, so a page that refuses the input does not count as finished.
    prompts->ExpectDialog("PropertySheet", [&caption](QDialog& dialog) {
        auto& sheet = static_cast<CWizardSheet&>(dialog);
        dialog.show();
        QCoreApplication::processEvents();
        caption = dialog.windowTitle().toStdString();
        EXPECT_TRUE(Type(sheet, IDC_USER_NAME, "Nia"));
        for (int control : {IDC_USER_PASSWORD, IDC_USER_VERIFY_PASSWORD}) EXPECT_TRUE(Type(sheet, control, "long-enough1"));
        ClickButton(dialog, ID_WIZFINISH);
        return dialog.result();
    });
    View().OnAdd();
    EXPECT_EQ(caption, "New User");
    // The new id is found by name, and -1 for a missing row fails the check that follows.
    const int64_t id = IdOf("SELECT UserId FROM Users WHERE Attribute = 'Name' AND Value = 'Nia'");
    ASSERT_GT(id, 0) << "the finished wizard stores the new user";
    // The users folder was selected, so its id must be stored as the new user's parent.
    EXPECT_EQ(IdOf("SELECT ParentId FROM UserTree WHERE UserId = " + std::to_string(id)), CTreeCtrlEx::GetItemData(View().m_users)->Id);
    // Counts the locks of every table, which works because the tests before this one have released
    // theirs.
    EXPECT_EQ(IdOf("SELECT count(*) FROM Locks"), 0) << "a new user is not locked after its wizard";
    ASSERT_TRUE(QTest::qWaitFor([&] { return View().FindUserInFolder(id) != nullptr; }, WaitBoundMs(20000))) << Dump();

    // Modify: the wizard runs while the frame's console holds the user's lock; a new password
    // is stored (the name itself is renamed on the tree, not here).
    const std::string password = "SELECT Value FROM Users WHERE Attribute = 'Password' AND UserId = " + std::to_string(id);
    const std::string before = TextOf(password);
    // TextOf() is also empty when the query fails, and the later check for a changed password
    // would then prove nothing.
    ASSERT_FALSE(before.empty());
    View().GetTreeCtrl().SelectAndNotify(View().FindUserInFolder(id));
    int64_t heldWhileEditing = -1;
    // The lock is counted by the bare console while the sheet is still open, which shows that the
    // server itself holds it at that time and not just the frame.
    prompts->ExpectDialog("PropertySheet", [&](QDialog& dialog) {
        auto& sheet = static_cast<CWizardSheet&>(dialog);
        dialog.show();
        QCoreApplication::processEvents();
        heldWhileEditing = IdOf("SELECT count(*) FROM Locks WHERE [table] = 'Users' AND object = " + std::to_string(id));
        for (int control : {IDC_USER_PASSWORD, IDC_USER_VERIFY_PASSWORD}) EXPECT_TRUE(Type(sheet, control, "other-pass2"));
        ClickButton(dialog, ID_WIZFINISH);
        return dialog.result();
    });
    View().OnModify();
    EXPECT_EQ(heldWhileEditing, 1);
    EXPECT_NE(TextOf(password), before) << "the finished wizard stores the change";
    EXPECT_EQ(IdOf("SELECT count(*) FROM Locks WHERE [table] = 'Users' AND object = " + std::to_string(id)), 0)
        << "the lock goes with the wizard";
    EXPECT_FALSE(View().Busy);

    // Held by the bare console: refused without a wizard, its lock left as it was.
    bool locked = false;
    ASSERT_TRUE(bare->Lock("Users", id, locked, false));
    ASSERT_TRUE(locked);
    prompts->ExpectBox("Unable to Lock User\n", IDOK);
    // The user's node is still the selected one, so the same command now meets the lock of the
    // other console.
    View().OnModify();
    EXPECT_EQ(prompts->Boxes().back(), "Corviskline|Unable to Lock User\n");
    // The refused command must not remove a lock it does not own, so the count stays at 1 until
    // the bare console unlocks.
    EXPECT_EQ(IdOf("SELECT count(*) FROM Locks WHERE [table] = 'Users' AND object = " + std::to_string(id)), 1);
    bool done = false;
    bare->Unlock("Users", id, done, false);
}

// No vCenter is reachable on loopback: the inventory rows are written the way the server's
// vCenter thread writes them, under a vCenter server id whose record has no address, so no
// thread takes the queued commands and they stay to be read.
TEST_F(LeftViewEndToEnd, VCenterCommandsQueueTheirRowsAndRemoveTheServerRecord)
{
    ASSERT_NE(View().m_vcenterServers, nullptr);
    // One row with a name is enough for the server to get its node.
    ASSERT_TRUE(bare->SqlQueries({"INSERT INTO VMServer (ServerId, Attribute, Value) VALUES (77, 'Name', 'vc-lab')"}))
        << bare->LastErrorText;
    ASSERT_TRUE(QTest::qWaitFor([] { return View().FindVCenterServer(77) != nullptr; }, WaitBoundMs(20000))) << Dump();
    // The ids and properties are written first and the tree rows last, so type and name are stored
    // before the objects get their place. Object 900 is the root and carries the server id 77 as
    // its name; the machine 901 stands below it.
    ASSERT_TRUE(bare->SqlQueries({"INSERT INTO VMObjectIdMap (id, ServerId, ObjectId, ObjectType) VALUES (900, 77, 'group-d1', 'VCenter')",
                                  "INSERT INTO VMObjectIdMap (id, ServerId, ObjectId, ObjectType) VALUES (901, 77, 'vm-9', 'VirtualMachine')",
                                  "INSERT INTO VMObject (ObjectId, Property, Value) VALUES (900, 'Type', 'VCenter')",
                                  "INSERT INTO VMObject (ObjectId, Property, Value) VALUES (900, 'Name', '77')",
                                  "INSERT INTO VMObject (ObjectId, Property, Value) VALUES (901, 'Type', 'VirtualMachine')",
                                  "INSERT INTO VMObject (ObjectId, Property, Value) VALUES (901, 'Name', 'Kiosk')",
                                  "INSERT INTO VMObjectTree (ObjectId, ParentId) VALUES (900, 0)",
                                  "INSERT INTO VMObjectTree (ObjectId, ParentId) VALUES (901, 900)"}))
        << bare->LastErrorText;
    HTREEITEM machine = nullptr;
    // The assignment inside the condition keeps the node that ended the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (machine = View().FindVCenterObject(901, -1, View().m_vcenterServers)) != nullptr; }, WaitBoundMs(20000)))
        << Dump();
    // Joins the columns into one text per command, oldest first. TextOf() gives the first row,
    // which is the rename as long as nothing else has been queued for the machine.
    const std::string commands = "SELECT ServerId || ' ' || ObjectType || ' ' || ObjectId || ' ' || Command || ' ' || WaitForAnswer "
                                 "FROM VMCommands WHERE ObjectId = 'vm-9' ORDER BY id";

    // A label edit queues one "rename" and keeps the old label until the server reports the name.
    View().GetTreeCtrl().SelectAndNotify(machine);
    QTest::keyClick(&View().GetTreeCtrl(), Qt::Key_F2);
    auto* editor = View().GetTreeCtrl().viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("Kiosk2");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(editor, &enter);
    QCoreApplication::processEvents();
    EXPECT_EQ(TextOf(commands), "77 VirtualMachine vm-9 rename 1");
    // The label is compared after the events have been handled, so the edit has ended and the old
    // text was kept on purpose.
    EXPECT_EQ(View().GetTreeCtrl().GetNodeText(machine), "Kiosk");
    const CDataTable rows = Rows("SELECT Parameter FROM VMCommands WHERE ObjectId = 'vm-9' AND Command = 'rename'");
    ASSERT_EQ(rows.GetRowCount(), 1);
    CDataTable name;
    // The parameter is stored as a whole table packed into a blob. FromBuffer() returns 0 when it
    // could be unpacked, and the first cell holds the new name.
    ASSERT_EQ(name.FromBuffer(std::string(rows.GetBlobAt(0, 0).GetBytes())), 0);
    EXPECT_EQ(name.GetStringAt(0, 0), "Kiosk2");

    // Delete queues "destroy" under the object's lock, released afterwards.
    View().GetTreeCtrl().SelectAndNotify(machine);
    prompts->ExpectBox("Delete Virtual Machine 'Kiosk'. This will delete the virtual machine from the datastore. Are You Sure?", IDYES);
    View().OnDelete();
    // The machine's rows stay in the inventory tables: the delete just queues a command for the
    // vCenter.
    EXPECT_EQ(IdOf("SELECT count(*) FROM VMCommands WHERE ObjectId = 'vm-9' AND Command = 'destroy' AND ServerId = 77"), 1);
    EXPECT_EQ(IdOf("SELECT count(*) FROM Locks WHERE [table] = 'VMObject'"), 0);

    // Delete on the vCenter server removes its own record; its node goes with the change.
    View().GetTreeCtrl().SelectAndNotify(View().FindVCenterServer(77));
    prompts->ExpectBox("Remove VCenter Server 'vc-lab'. Are You Sure?", IDYES);
    View().OnDelete();
    EXPECT_EQ(IdOf("SELECT count(*) FROM VMServer WHERE ServerId = 77"), 0);
    EXPECT_EQ(IdOf("SELECT count(*) FROM Locks WHERE [table] = 'VMServer'"), 0);
    ASSERT_TRUE(QTest::qWaitFor([] { return Line(Dump(), "vc-lab").empty(); }, WaitBoundMs(20000))) << Dump();
    // The test wrote these rows itself and takes them out again, so the later tests do not meet
    // them.
    ASSERT_TRUE(bare->SqlQueries({"DELETE FROM VMCommands WHERE ServerId = 77", "DELETE FROM VMObjectTree WHERE ObjectId IN (900, 901)",
                                  "DELETE FROM VMObject WHERE ObjectId IN (900, 901)", "DELETE FROM VMObjectIdMap WHERE ServerId = 77"}));
}

TEST_F(LeftViewEndToEnd, CreateTestTerminalsStoresTest0AndTest1AndASecondRunIsRefusedAsDuplicates)
{
    // Makes sure that there is at least one server and one group to choose from, whichever tests
    // ran before.
    ASSERT_TRUE(bare->SqlQueries({"INSERT INTO TerminalServers (Name, IPAddress) VALUES ('ts-test', '10.0.9.1')",
                                  "INSERT INTO TerminalServerGroups (Name, GroupType) VALUES ('Test Clients', 'RDP')"}))
        << bare->LastErrorText;
    // An earlier test may have stored other rows, so the first ones are read and not assumed to be
    // those just written.
    const std::string firstGroup = TextOf("SELECT id FROM TerminalServerGroups ORDER BY rowid LIMIT 1");
    const std::string firstServer = TextOf("SELECT id FROM TerminalServers ORDER BY rowid LIMIT 1");
    View().GetTreeCtrl().SelectAndNotify(View().m_serverNode);
    // The dialog is scripted to get a refused count first and then 2, which must give exactly the
    // names Test0 and Test1.
    ExpectTestTerminalCount("2", true);
    ASSERT_TRUE(app->GetCommands().Run(ID_CREATE_TEST_TERMINALS));
    for (const char* name : {"Test0", "Test1"}) {
        const int64_t id = IdOf(std::string("SELECT TerminalId FROM Terminals WHERE Attribute = 'Name' AND Value = '") + name + "'");
        ASSERT_GT(id, 0) << name;
        const std::string terminal = std::to_string(id);
        EXPECT_EQ(IdOf("SELECT ParentId FROM Tree WHERE TerminalId = " + terminal), 0) << name;
        // A test terminal may use a server group or a single server. The check reads which one was
        // stored and then compares the matching attribute with the first group or the first
        // server.
        const bool groups = TextOf("SELECT Value FROM Terminals WHERE Attribute = 'UseServerGroups' AND TerminalId = " + terminal) == "YES";
        EXPECT_EQ(TextOf("SELECT Value FROM Terminals WHERE Attribute = '" + std::string(groups ? "TerminalServerGroup" : "TerminalServer") +
                         "' AND TerminalId = " + terminal),
                  groups ? firstGroup : firstServer)
            << name;
    }
    EXPECT_EQ(IdOf("SELECT count(*) FROM Locks"), 0);

    // The counter starts again at 0: the stored names refuse the new terminal.
    ExpectTestTerminalCount("1", false);
    prompts->ExpectBox("Duplicate Terminal or Group Name", IDOK);
    ASSERT_TRUE(app->GetCommands().Run(ID_CREATE_TEST_TERMINALS));
    // The first 20 characters are the caption "Configuration Error" with the '|' after it.
    EXPECT_EQ(prompts->Boxes().back().substr(0, 20), "Configuration Error|");
    EXPECT_EQ(IdOf("SELECT count(*) FROM Terminals WHERE Attribute = 'Name' AND Value = 'Test0'"), 1);
}

TEST_F(LeftViewEndToEnd, AStoppedServerEmptiesItsBranchAndARestartedOneIsBuiltWhenSelected)
{
    ASSERT_TRUE(Built());
    // A branch of its own to see rebuilt, whichever tests ran before.
    CGroupConfiguration group(bare.get(), 0);
    group.SetValue("Name", "Annex", false);
    ASSERT_TRUE(group.Write(nullptr)) << bare->LastErrorText;
    ASSERT_TRUE(Shows([](const std::string& dump) { return !Line(dump, "Annex").empty(); })) << Dump();
    // The server must come back on the same port, because the console knows it by its address.
    const std::string port = std::to_string(brevane->GetPort());
    // The bare console leaves before the server stops and logs on again at the end, since later
    // tests and the helper queries need it.
    bare->Disconnect();
    ASSERT_TRUE(brevane->Stop().has_value());
    ASSERT_TRUE(QTest::qWaitFor([] { return !Built(); }, WaitBoundMs(30000)));
    // The folders themselves stay when the connection is lost; what goes is their contents.
    EXPECT_EQ(View().m_terminals->childCount(), 0);
    EXPECT_EQ(View().m_terminalServers->childCount(), 0);
    EXPECT_EQ(View().GetTreeCtrl().GetNodeImage(View().m_serverNode), 13);

    ASSERT_TRUE(brevane->Start("EnableSecurityGroups=0\nRpcPort=" + port + "\n")) << brevane->Output();
    ASSERT_EQ(std::to_string(brevane->GetPort()), port);
    View().SelectServer(server->GetName());
    // State 3 alone would not show that the branch has been filled again, so the wait also asks
    // for children below Terminals.
    ASSERT_TRUE(QTest::qWaitFor([] { return Built() && View().m_terminals->childCount() > 0; }, WaitBoundMs(60000))) << server->LastErrorText;
    EXPECT_FALSE(Line(Dump(), "Annex").empty()) << Dump();
    ASSERT_EQ(bare->Connect("root", kRootPassword), S_OK) << bare->LastErrorText;
}

TEST_F(LeftViewEndToEnd, AKilledAndRestartedServerIsReconnectedOnTheFirstTryByEachWay)
{
    enum class Way { Menu, DoubleClick, Modify, Selection };
    // A console started during the outage finds its server node selected by its own start-up
    // fill, with no click of the user's, and has no credentials yet.
    const std::tuple<const char*, Way, bool> cases[] = {
        {"Manage > Reconnect", Way::Menu, false},
        {"a double click on the server node", Way::DoubleClick, false},
        {"Modify on the server node", Way::Modify, false},
        {"selecting the server", Way::Selection, false},
        {"Manage > Reconnect, console started during the outage", Way::Menu, true},
        {"a double click, console started during the outage", Way::DoubleClick, true},
        {"Modify, console started during the outage", Way::Modify, true},
        {"selecting the server, console started during the outage", Way::Selection, true},
    };
    ASSERT_TRUE(Built());
    const std::string port = std::to_string(brevane->GetPort());
    bare->Disconnect();
    // A pass ends with the server running and the tree built, which is the state the next one
    // starts from. The last four passes replace the application, so nothing taken from it may be
    // kept from one pass to the next.
    for (const auto& [what, way, consoleStarted] : cases) {
        SCOPED_TRACE(what);
        if (!consoleStarted) {
            // The commands act on the selected node, so the running console gets its server node
            // selected before the outage.
            ASSERT_TRUE(View().GetTreeCtrl().SelectAndNotify(View().m_serverNode));
        }
        ASSERT_TRUE(brevane->Stop().has_value());
        ASSERT_TRUE(QTest::qWaitFor([] { return !Built(); }, 30000));
        if (consoleStarted) {
            // A failed ASSERT inside the helper leaves just the helper, so the macro is needed to
            // stop the test as well.
            ASSERT_NO_FATAL_FAILURE(RestartConsole());
            EXPECT_EQ(View().GetTreeCtrl().currentItem(), View().m_serverNode);
        }
        // Fetched after the possible restart, because the table belongs to the application.
        CCommandTable& commands = app->GetCommands();
        // The commands follow the disconnection at once, the node still selected.
        commands.UpdateStates();
        // Reconnect and Disconnect must be the opposite of each other here, and the end of the
        // pass checks Disconnect the other way round.
        EXPECT_TRUE(commands.Find(ID_RECONNECT)->isEnabled());
        EXPECT_FALSE(commands.Find(32806)->isEnabled()) << "Disconnect";
        // The console's own retry has met the absent server and waits for the user.
        ASSERT_TRUE(QTest::qWaitFor([] { return server->NoAutoConnect != 0; }, 30000));

        ASSERT_TRUE(brevane->Start("EnableSecurityGroups=0\nRpcPort=" + port + "\n")) << brevane->Output();
        // A console started during the outage has to ask for the account, so its logon dialog is
        // filled in. The others use the credentials they already have, and no dialog is expected.
        if (consoleStarted) prompts->ExpectDialog("IDD_174", FillAndConfirm({{1119, "root"}, {1088, kRootPassword}}));
        switch (way) {
        case Way::Menu: EXPECT_TRUE(commands.Run(ID_RECONNECT)); break;
        case Way::DoubleClick: {
            CCorviskTreeCtrl& tree = View().GetTreeCtrl();
            // The click is aimed at the middle of the server node as it is drawn in the viewport.
            QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(View().m_serverNode).center());
            break;
        }
        // The menu grays Modify while disconnected; its handler is what Enter and a double click run.
        case Way::Modify: View().OnModify(); break;
        case Way::Selection: View().SelectServer(server->GetName()); break;
        }
        ASSERT_TRUE(QTest::qWaitFor([] { return Built(); }, 60000)) << server->LastErrorText;
        EXPECT_TRUE(server->IsConnected());
        commands.UpdateStates();
        EXPECT_TRUE(commands.Find(32806)->isEnabled()) << "Disconnect";
    }
    ASSERT_EQ(bare->Connect("root", kRootPassword), S_OK) << bare->LastErrorText;
}

TEST(LeftViewRights, AUserWithoutConnectGetsThePermissionErrorAndNoTreeWhileRootsTreeIsBuilt)
{
    // Runs its own server with security groups switched on, unlike the restarts above, which
    // switch them off. The alias line puts root in the administrators' group, and nobody is left
    // without rights.
    CBrevaneUnderTest brevane("EnableSecurityGroups=1\n[GroupAliases]\nCorviskline Administrators=root\n");
    CScriptedPrompts prompts;
    CServerInterface servers;
    CCorvisklineDoc document;
    {
        // The block ends the view while the server list and the document it refers to still exist.
        CLeftView view(servers, document);
        CServer* server = servers.AddServer(brevane.Address());
        view.AddServerName(server->GetName());
        view.SelectServer(server->GetName());
        prompts.ExpectBox("SHA-256 fingerprint", IDYES);
        // Nobody may not even read its account name: the connection's own box.
        prompts.ExpectBox("You do not have permission to perform this action.", IDOK);
        // Logging on succeeds although the account may not use the tree: the connection and the
        // right to connect are checked apart, and the refusal arrives as a box later.
        ASSERT_EQ(server->Connect("nobody", kNobodyPassword), S_OK) << server->LastErrorText;
        prompts.ExpectBox("You do not have permission to connect to this Brevane", IDOK);
        // Three boxes in all: the fingerprint question, the refusal to read the account name and
        // the refusal to connect. The wait lets the last one arrive through the event loop.
        ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.Boxes().size() == 3; }, WaitBoundMs(20000)));
        EXPECT_TRUE(server->IsConnected()) << "the connection itself stays";
        EXPECT_EQ(view.GetTreeCtrl().GetNodeImage(view.m_serverNode), 13);
        // A server the account may not use has no branches, says why, and offers no command.
        EXPECT_EQ(view.m_serverNode->childCount(), 0);
        // The folder pointers stay null when no branch was built, so code that uses them must be
        // ready for that.
        EXPECT_EQ(view.m_terminals, nullptr);
        EXPECT_EQ(server->LastErrorText, "You do not have permission to connect to this Brevane");
        CCommandTable commands;
        view.AddCommands(commands);
        commands.UpdateStates();
        for (const int id : {ID_ADD, ID_ADD_GROUP, ID_MODIFY, ID_DEFAULT_TERMINAL})
            EXPECT_FALSE(commands.Find(id)->isEnabled()) << id;

        // The same server entry is used again with another account, which shows that the refusal
        // does not stick to it.
        server->Disconnect();
        ASSERT_EQ(server->Connect("root", kRootPassword), S_OK) << server->LastErrorText;
        ASSERT_TRUE(QTest::qWaitFor([&] { return CTreeCtrlEx::GetItemData(view.m_serverNode)->State == 3; }, WaitBoundMs(20000)));
        EXPECT_EQ(server->Version, 13);
        EXPECT_NE(view.m_terminalServers, nullptr);
        EXPECT_NE(view.m_workstations, nullptr);
        server->Disconnect();
        // Takes the server out of the document before the view is destroyed.
        document.SetServer(nullptr);
    }
}

}  // namespace
