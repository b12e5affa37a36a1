// The terminal and terminal-server commands against the plant: what reaches the server, as the
// transport recorded it, and the boxes on the way.
#include "ScriptedPrompts.h"
#include "Server.h"
#include "TransportCall.h"
#include "TreeFixture.h"
#include "TreeIds.h"

#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace {

// Runs the command handlers of the tree view against a scripted server and compares what they
// send. A test calls Start, which loads the plant's tables and connects, then picks a node with
// Select and calls a handler of the view. Boxes and dialogs are queued in prompts before the
// handler that opens them, because they are answered while it runs. Afterwards the test reads the
// transport's log, either as whole calls through CallsOf or as the rows of one procedure through
// Requests. Rights and extra rows must be in place before Start connects, since the tree and the
// permissions are taken at that moment.
std::vector<std::string> CallsOf(CScriptedTransport& transport, const std::string& method)
{
    std::vector<std::string> calls;
    // The bracket is part of the match, so a method whose name merely begins with the same letters
    // is left out; rfind from position 0 tests the start of the text alone.
    for (const std::string& call : transport.Calls())
        if (call.rfind(method + "(", 0) == 0) calls.push_back(call);
    return calls;
}

class TerminalCommands : public ::testing::Test
{
protected:
    // The plant with Lobby holding T1, T3 and T5 (id 6, up), and the commands' answers.
    void Start(const std::function<void(CTreeFixture&)>& plant = {})
    {
        // The row with ParentId 1 and TerminalId 6 puts T5 under Lobby, so group commands have a
        // second terminal to reach besides T1.
        fixture.tables["FROM Tree\""].AppendRows(MakeTable({{"ParentId", 3}, {"TerminalId", 3}}, {{"1", "6"}}), 0, 1);
        fixture.tables["\"TerminalProps\""].AppendRows(
            MakeProps("TerminalId", {{"6", "Name", "T5"}, {"6", "Type", "Terminal"}, {"6", "UseServerGroups", "YES"}}), 0, 3);
        // Ids 2, 6 and 3 count as up. Id 4 (T3) is missing and so is down, while id 3 (T2) is up
        // but outside Lobby, which lets the tests tell the two reasons for skipping a terminal
        // apart.
        fixture.tables["SELECT TerminalId FROM MonitorConnections"] = MakeTable({{"TerminalId", 3}}, {{"2"}, {"6"}, {"3"}});
        // Runs after the rows above and before Connect, so a test can add to them or replace them
        // and still have its rows in the tree that gets built.
        if (plant) plant(fixture);
        fixture.Connect();
        // The last name has no opening quote, so it fits procedure names that end in
        // TerminalServer, such as DisableTerminalServer.
        for (const char* procedure : {"\"ExecOnTerminal\"", "\"InsertTerminalCommands\"", "TerminalServer\""})
            fixture.Answer(procedure, CDataTable(), "execute");
        fixture.transport->Answer("SqlQueries", "0 retcode=0", -1);
        // Connecting makes calls of its own. With those dropped, a test can compare complete lists
        // and counts, as the terminal server case of the disable test does with its single call.
        fixture.transport->ClearCalls();
    }
    // A failed ASSERT_NE leaves this function but not the test that called it, so the test runs on
    // with the former selection, already marked as failed.
    void Select(HTREEITEM node)
    {
        ASSERT_NE(node, nullptr);
        fixture.view->GetTreeCtrl().SelectAndNotify(node);
    }

    CScriptedPrompts prompts;
    // Version 13 with ShowOnlyConnected off, so T3 is in the tree although it is down. The second
    // right is the one OnReboot looks for; a test that needs other rights overwrites them before
    // Start.
    CTreeFixture fixture{13, false, {"Connect", "Reboot Terminals"}};
};

// Lobby holds 2, 4 and 6. Id 4 is down and id 3 is not a member, which leaves 2 and 6, and these
// go out as two calls rather than as two rows of one.
TEST_F(TerminalCommands, RebootReachesOnlyTheGroupsOwnUpTerminalsOneRowACall)
{
    Start();
    Select(fixture.view->FindTerminalGroup(1));
    prompts.ExpectBox("Reboot Terminal(s)... Are You Sure?", IDYES);
    fixture.view->OnReboot();
    EXPECT_EQ(Requests(*fixture.transport, "ExecOnTerminal"),
              (std::vector<std::string>{"Id=2 Cmd=reboot -f;", "Id=6 Cmd=reboot -f;"}));
    // Three members are few enough to be listed one by one; the down terminal is asked about too
    // and drops out through the answer.
    EXPECT_TRUE(Called(*fixture.transport, "State = 'UP' AND (TerminalId = 2 OR TerminalId = 4 OR TerminalId = 6)"));
}

TEST_F(TerminalCommands, AGroupOfTwelveSelectsByRangeAndSendsOnlyToItsOwn)
{
    Start([](CTreeFixture& f) {
        // Nine more members, 7 to 15, make twelve with 2, 4 and 6, which is enough to turn the id
        // list into a range. None of the nine is in the connection table, so the expected
        // receivers stay 2 and 6.
        for (int id = 7; id <= 15; ++id)
            f.tables["FROM Tree\""].AppendRows(MakeTable({{"ParentId", 3}, {"TerminalId", 3}}, {{"1", std::to_string(id)}}), 0, 1);
    });
    Select(fixture.view->FindTerminalGroup(1));
    prompts.ExpectBox("Reboot Terminal(s)", IDYES);
    fixture.view->OnReboot();
    EXPECT_TRUE(Called(*fixture.transport, "State = 'UP' AND (TerminalId >= 2 AND TerminalId <= 15)"));
    EXPECT_EQ(Requests(*fixture.transport, "ExecOnTerminal"), (std::vector<std::string>{"Id=2 Cmd=reboot -f;", "Id=6 Cmd=reboot -f;"}))
        << "T2 (id 3) is up and inside the range but not in the group";
}

TEST_F(TerminalCommands, RebootWithoutTheRightOrAnsweredNoSendsNothing)
{
    // Has to come before Start: at version 13 connecting asks for the permissions, and a later
    // change would come after that.
    fixture.rights = {"Connect"};
    Start();
    Select(fixture.view->FindTerminalInFolder(2));
    prompts.ExpectBox("Reboot Terminal(s)", IDNO);
    fixture.view->OnReboot();
    // The question is put before the right is checked, so the refusal is queued second. The first
    // run, answered No, ends at its one box.
    prompts.ExpectBox("Reboot Terminal(s)", IDYES);
    prompts.ExpectBox("You do not have permission to reboot terminals", IDOK);
    fixture.view->OnReboot();
    EXPECT_TRUE(Requests(*fixture.transport, "ExecOnTerminal").empty());
    EXPECT_EQ(prompts.Boxes().back(), "Reboot Terminal|You do not have permission to reboot terminals");
}

TEST_F(TerminalCommands, CalibrateNoOrOnATerminalThatIsDownSendsNothing)
{
    Start();
    Select(fixture.view->FindTerminalInFolder(2));
    prompts.ExpectBox("Are you sure?", IDNO);
    fixture.view->OnCalibrate();
    // T3 is down. The question is still asked, but a Yes leads to no request.
    Select(fixture.view->FindTerminalInFolder(4));
    prompts.ExpectBox("Are you sure?", IDYES);
    fixture.view->OnCalibrate();
    // Looked at before the group's turn, because the log is not cleared in between and the group's
    // two calls would hide a wrong one from the single terminals.
    EXPECT_TRUE(Requests(*fixture.transport, "ExecOnTerminal").empty());
    Select(fixture.view->FindTerminalGroup(1));
    prompts.ExpectBox("Are you sure?", IDYES);
    fixture.view->OnCalibrate();
    EXPECT_EQ(Requests(*fixture.transport, "ExecOnTerminal"),
              (std::vector<std::string>{"Id=2 Cmd=/bin/touchcal;", "Id=6 Cmd=/bin/touchcal;"}));
    // An entry is the title and the text joined by a bar. The group has a title of its own, and
    // the second entry shows that the down terminal was asked about.
    EXPECT_EQ(prompts.Boxes(), (std::vector<std::string>{"Calibrate the touchscreen on this terminal|Are you sure?",
                                                         "Calibrate the touchscreen on this terminal|Are you sure?",
                                                         "Calibrate the touchscreen of all Terminals in this group|Are you sure?"}));
}

TEST_F(TerminalCommands, DisableChangesOnlyWhatChangesAndATerminalServerGetsOneCall)
{
    Start();
    Select(fixture.view->FindTerminalGroup(1));
    fixture.view->EnableDisable(false);
    // One request with two rows, which fetches the current values so that unchanged terminals can
    // be left out.
    EXPECT_EQ(Requests(*fixture.transport, "TerminalProps"), (std::vector<std::string>{"Id=-1 Property=Type;Id=0 Property=Disabled;"}));
    // Both updates travel in a single SqlQueries call, one statement for id 2 and one for id 6.
    EXPECT_EQ(CallsOf(*fixture.transport, "SqlQueries"),
              (std::vector<std::string>{"SqlQueries([\"UPDATE Terminals SET Value = 'YES' WHERE TerminalId = 2 AND Attribute = "
                                        "'Disabled'\", \"UPDATE Terminals SET Value = 'YES' WHERE TerminalId = 6 AND Attribute = "
                                        "'Disabled'\"], \"\")"}))
        << "T3 is disabled already";

    fixture.transport->ClearCalls();
    // T3 starts out disabled, so disabling it sends nothing and enabling it sends one call. The
    // log needs no clearing between the two, as the first adds no statement.
    Select(fixture.view->FindTerminalInFolder(4));
    fixture.view->EnableDisable(false);
    EXPECT_TRUE(CallsOf(*fixture.transport, "SqlQueries").empty());
    fixture.view->EnableDisable(true);
    EXPECT_EQ(CallsOf(*fixture.transport, "SqlQueries").size(), 1u);

    fixture.transport->ClearCalls();
    Select(fixture.view->FindTerminalServer(20));
    fixture.view->EnableDisable(false);
    EXPECT_EQ(Requests(*fixture.transport, "DisableTerminalServer"), (std::vector<std::string>{"Server=20;"}));
    // Counts the whole log, so a property lookup like the one made for the group would fail here
    // too.
    EXPECT_EQ(fixture.transport->Calls().size(), 1u) << "one procedure call, no statements";
}

TEST_F(TerminalCommands, SendMessageToAUserGroupOfTenGoesToEachLoggedInUser)
{
    Start([](CTreeFixture& f) {
        // Nine users, 110 to 118, join ann (102) in group 101. With ten ids the query takes the
        // range 102 to 118, which also covers 103.
        for (int id = 110; id <= 118; ++id) {
            f.tables["FROM UserTree\""].AppendRows(MakeTable({{"ParentId", 3}, {"UserId", 3}}, {{"101", std::to_string(id)}}), 0, 1);
            f.tables["\"UserProps\""].AppendRows(
                MakeProps("UserId", {{std::to_string(id), "Name", "u" + std::to_string(id)}, {std::to_string(id), "Type", "User"}}), 0, 2);
        }
        // ann (102) and u115 logged in; 103 lies inside the range, outside the group.
        f.tables["SELECT UserId, TerminalId FROM UserProperties"] =
            MakeTable({{"UserId", 3}, {"TerminalId", 3}}, {{"102", "2"}, {"103", "3"}, {"115", "6"}, {"115", "6"}});
    });
    Select(fixture.view->FindUserInFolder(101));
    // The fields are found by object name, 1459 for the title and 1460 for the text; returning
    // IDOK plays the OK button.
    prompts.ExpectDialog("IDD_403", [](QDialog& dialog) {
        dialog.findChild<QLineEdit*>("1459")->setText("Fire drill");
        dialog.findChild<QPlainTextEdit*>("1460")->setPlainText("Leave now");
        return IDOK;
    });
    fixture.view->OnSendMessage();
    EXPECT_TRUE(Called(*fixture.transport, "FROM UserProperties WHERE (UserId >= 102 AND UserId <= 118)"));
    const std::vector<std::string> sent = Requests(*fixture.transport, "InsertTerminalCommands");
    // Four login rows give two messages: user 103 is not in the group, and the two rows of user
    // 115 name the same terminal 6.
    ASSERT_EQ(sent.size(), 2u);
    // Compares the beginning alone, so whatever follows the message text in the row is left open
    // here.
    EXPECT_EQ(sent[0].rfind("TermId=2 Cmd= CmdFunction=ShowDialog Parameter= Parameter2={Title=Fire drill Message=Leave now", 0), 0u) << sent[0];
    EXPECT_EQ(sent[1].rfind("TermId=6 ", 0), 0u) << sent[1];
}

TEST_F(TerminalCommands, SendMessageToAUserNotLoggedInAsksNothing)
{
    Start();
    Select(fixture.view->FindUserInFolder(102));
    // No dialog is queued, because the login is checked before the message is asked for.
    prompts.ExpectBox("User must be logged in to send a message", IDOK);
    fixture.view->OnSendMessage();
    EXPECT_EQ(prompts.Boxes().back(), "Send Message to Terminal|User must be logged in to send a message");
    EXPECT_TRUE(Requests(*fixture.transport, "InsertTerminalCommands").empty());
}

TEST_F(TerminalCommands, TheMessageTravelsInTheParameterTableOnly)
{
    Start();
    Select(fixture.view->FindTerminalInFolder(2));
    prompts.ExpectDialog("IDD_403", [](QDialog& dialog) {
        // Quotes, tags, a percent sign, a semicolon and a line break would be altered by SQL
        // quoting, formatting or markup; the test expects them back unchanged.
        dialog.findChild<QLineEdit*>("1459")->setText("It's <b>%s</b>");
        dialog.findChild<QPlainTextEdit*>("1460")->setPlainText("a'b;\"c");
        return IDOK;
    });
    fixture.view->OnSendMessage();
    const std::vector<std::string> calls = CallsOf(*fixture.transport, "execute");
    ASSERT_EQ(calls.size(), 1u);
    const std::string head = "execute(\"InsertTerminalCommands\", ";
    std::string bytes;
    // The logged call is the head, the printed table and a closing bracket. Cutting the head and
    // that last character leaves the value, which Parse turns back into bytes.
    ASSERT_TRUE(COutValue("in", &bytes).Parse(calls[0].substr(head.size(), calls[0].size() - head.size() - 1)));
    CDataTable request;
    ASSERT_EQ(request.FromBuffer(bytes), 0);
    // Parameter2 is itself a serialized table inside the request's row, so it is unpacked a second
    // time before its text can be compared.
    const CBlob blob = request.GetBlob(0, "Parameter2");
    CDataTable message;
    ASSERT_EQ(message.FromBuffer(std::string(blob.GetBytes())), 0);
    EXPECT_EQ(RowsText(message), "Title=It's <b>%s</b> Message=a'b;\"c\n Buttons=OK Timeout=0;");
    EXPECT_EQ(request.GetString(0, "Parameter"), "");
}

TEST_F(TerminalCommands, RebootOfATerminalServerShowsTheAnswerAsPlainText)
{
    Start();
    // The tags and the %s must reach the box as they are, which fails if the answer is used as a
    // format string.
    fixture.Answer("\"ShutdownServer\"", MakeTable({{"Result", 1}}, {{"<b>ts-a</b> is rebooting %s"}}), "execute");
    Select(fixture.view->FindTerminalServer(20));
    prompts.ExpectBox("Are you sure?", IDYES);
    prompts.ExpectBox("<b>ts-a</b> is rebooting %s", IDOK);
    fixture.view->OnRebootTerminalServer();
    EXPECT_EQ(Requests(*fixture.transport, "ShutdownServer"), (std::vector<std::string>{"id=20 Reboot=1;"}));
    EXPECT_EQ(prompts.Boxes(), (std::vector<std::string>{"Reboot Terminal Server ts-a|Are you sure?",
                                                         "Reboot Terminal Server|<b>ts-a</b> is rebooting %s"}));
}

TEST_F(TerminalCommands, LogoffStatementsForAUserGroup)
{
    // The key ends at UserId without a value, so the answer of terminal 2 is not tied to a
    // particular user.
    Start([](CTreeFixture& f) { f.tables["FROM UserLogin WHERE UserId"] = MakeTable({{"TerminalId", 3}}, {{"2"}}); });
    std::vector<std::string> batch;
    fixture.view->BuildGroupLogoffSql(*fixture.server, 101, batch);
    EXPECT_TRUE(batch.empty()) << "nobody of Staff is logged in";
    // Group 0 leads to op (100), who is logged in, and adds one statement to the same vector that
    // group 101 left empty.
    fixture.view->BuildGroupLogoffSql(*fixture.server, 0, batch);
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_NE(batch[0].find("'LogoffUser'"), std::string::npos) << batch[0];
    EXPECT_TRUE(Called(*fixture.transport, "FROM UserLogin WHERE UserId = 100"));
}

TEST_F(TerminalCommands, GoToMovesBetweenATerminalAndItsUser)
{
    Start();
    Select(fixture.view->FindTerminalInFolder(2));
    fixture.view->OnGoTo();
    EXPECT_EQ(fixture.document.GetSelectedNode().Name, "op");
    // Starts from the user that the first jump selected, so the pair shows the way there and back.
    fixture.view->OnGoTo();
    EXPECT_EQ(fixture.document.GetSelectedNode().Name, "T1");
    // With no user to go to, the selection must stay on T3 rather than become empty.
    Select(fixture.view->FindTerminalInFolder(4));
    fixture.view->OnGoTo();
    EXPECT_EQ(fixture.document.GetSelectedNode().Name, "T3") << "nobody at T3";
}

}  // namespace
