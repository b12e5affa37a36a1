/*
 * Runs queued TerminalCommands rows through ExecuteTerminalCommands and checks what becomes of
 * each one. A test queues rows, lets the monitor execute them, then compares the frames the
 * terminal got, the history, the rows that remain and in some cases the log. The Permission value
 * stored with a row decides whether its command goes out, and a refusal is recorded in the
 * history. The return value counts the rows dealt with, including refused, dropped and unsent
 * ones. Frames() and TakeHistory() use up what they return, so the cases of one loop don't see
 * each other's results.
 */
#include "ListenerFixture.h"
#include "MonitorDispatchFixture.h"

#include <gtest/gtest.h>

namespace {

// Put in front of the expected history rows, which the case tables therefore give without it.
constexpr const char* kOption = "LogTermMonitorEvents|";

class MonitorSessionCommandsTest : public MonitorHandlerFixture
{
protected:
    void SetUp() override
    {
        MonitorHandlerFixture::SetUp();
        // Recording starts before a test does anything, as two of them look for a message in
        // BootLogText.
        RecordBootLogs(folder);
        GetLogFile().SetEnabledMask(LOG_THREADS | LOG_COMMANDS);
        Exec("Insert into Users (UserId, Attribute, Value) values (5, 'Name', 'anna')");
    }
    void Queue(const std::string& cmd, const std::string& function, int64_t permission, const std::string& parameter = "",
               int waitForAnswer = 0)
    {
        // With WaitForAnswer 0 the row is deleted once it has been dealt with; with 1 it stays,
        // marked as sent.
        Exec("Insert into TerminalCommands (TermId, IssuedBy, Cmd, CmdFunction, Parameter, Permission, WaitForAnswer) "
             "values (7, 'admin', '" + cmd + "', '" + function + "', '" + parameter + "', " +
             std::to_string(permission) + ", " + std::to_string(waitForAnswer) + ")");
    }
    // What the terminal got, as "code/flags/payload" each.
    std::vector<std::string> Frames()
    {
        std::vector<std::string> frames;
        // Reads until the terminal has nothing more waiting, so an unexpected extra frame shows up
        // in the comparison. A restart, for example, comes out as "9/2/restart".
        while (!Silent())
        {
            const auto reply = Receive();
            if (!reply) break;
            frames.push_back(std::to_string(reply->code) + "/" + std::to_string(reply->flags) + "/" + reply->payload);
        }
        return frames;
    }
    void QueueDialog(const std::string& stream)
    {
        std::string hex;
        // The byte has to be unsigned: a negative char shifted right would stay negative and index
        // before the digits. 0x4F becomes "4f".
        for (const unsigned char byte : stream)
        {
            static constexpr char kDigits[] = "0123456789abcdef";
            hex += kDigits[byte >> 4];
            hex += kDigits[byte & 15];
        }
        // The stream goes in as a blob literal, so it may hold any byte, zeros and quotes
        // included.
        Exec("Insert into TerminalCommands (TermId, IssuedBy, CmdFunction, Parameter2) values (7, 'admin', "
             "'ShowDialog', X'" + hex + "')");
    }
};

TEST_F(MonitorSessionCommandsTest, CommandLinesNeedTheirRights)
{
    struct Case
    {
        const char* firmware;
        const char* cmd;
        const char* function;
        int64_t permission;
        std::vector<std::string> frames;
        std::string history;
    };
    const std::string anyRefused =
        "Terminal command permission denied. User does not have permission to run commands on terminals";
    // Each known command has its own bit: 0x100 for restart, 0x20 for "reboot -f", 0x800 for
    // touchcal; other lines need 0x10. The right follows the queued command, not the frame:
    // firmware v02.05 gets "reboot -f" for a restart, yet 0x100 allows it and 0x20 does not.
    // 0x7FFFFFFFFFFFFFEF lacks 0x10 and the sign bit, and is refused. "Restart" with a capital is
    // no known command and so falls under 0x10. In the last case the command line takes precedence
    // over the function.
    const Case cases[] = {
        {"v02.05", "restart", "", 0x100, {"9/2/reboot -f"}, "Command|reboot -f|terminal|7|Press 7|admin|Restart Terminal"},
        {"v03.10", "restart", "", 0x100, {"9/2/restart"}, "Command|restart|terminal|7|Press 7|admin|Restart Terminal"},
        {"v02.05", "restart", "", 0x20, {},
         "Command|restart|terminal|7|Press 7|admin|Restart Terminal permission denied. User does not have permission "
         "to restart terminals"},
        {"v03.10", "reboot -f", "", -1 & ~0x20LL, {},
         "Command|reboot -f|terminal|7|Press 7|admin|Reboot Terminal permission denied. User does not have "
         "permission to reboot terminals"},
        {"v03.10", "/bin/touchcal", "", 0x800, {"9/2//bin/touchcal"},
         "Command|/bin/touchcal|terminal|7|Press 7|admin|Calibrate Touchscreen"},
        {"v03.10", "rm -rf /data", "", 0x10, {"9/2/rm -rf /data"},
         "Command|rm -rf /data|terminal|7|Press 7|admin|rm -rf /data"},
        {"v03.10", "rm -rf /data", "", 0x7FFFFFFFFFFFFFEFLL, {}, "Command|rm -rf /data|terminal|7|Press 7|admin|" + anyRefused},
        {"v03.10", "Restart", "", 0x100, {}, "Command|Restart|terminal|7|Press 7|admin|" + anyRefused},
        {"v03.10", "restart", "EnableTerminal", 0x100, {"9/2/restart"},
         "Command|restart|terminal|7|Press 7|admin|Restart Terminal"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::string(test.firmware) + " " + test.cmd + " " + std::to_string(test.permission));
        // The terminal reports its firmware first, since the text sent for a restart depends on
        // it.
        Send(6, 2, test.firmware);
        Queue(test.cmd, test.function, test.permission);
        EXPECT_EQ(monitor->ExecuteTerminalCommands(server), 1);
        EXPECT_EQ(Frames(), test.frames);
        EXPECT_EQ(TakeHistory(), (std::vector<std::string>{kOption + test.history}));
        // A refused command is deleted as well and is not tried again later.
        EXPECT_EQ(Value("Select count(*) from TerminalCommands"), "0");
    }
}

TEST_F(MonitorSessionCommandsTest, FunctionsSendTheirMessages)
{
    monitor->SetCurrentUser("anna");
    TakeHistory();
    struct Case
    {
        const char* function;
        int64_t permission;
        const char* parameter;
        std::vector<std::string> frames;
        std::vector<std::string> history;
    };
    // Apart from LogoffUser, these functions run with permission 0. LogoffUser needs 0x8000, so
    // 0x7FFF, every bit below it, is refused. Its second case still names anna: sending the log
    // off does not clear the session's user. StartShadow leaves no history row when sent, whereas
    // EndShadow does. An unknown function sends nothing but is still counted and removed.
    const Case cases[] = {
        {"EnableTerminal", 0, "", {"13/34/"}, {}},
        {"DisableTerminal", 0, "", {"13/2/"}, {}},
        {"LogoffUser", 0x8000, "", {"20/1/"},
         {"UserAuthentication|Logoff|terminal|7|Press 7|admin|Force User anna to log off",
          "UserAuthentication|Logoff|user|5|anna|admin|Force log off of Sentrel user at terminal Press 7"}},
        {"LogoffUser", 0x7FFF, "", {}, {"UserAuthentication|Logoff|user|5|anna|admin|Force log off of Sentrel user not allowed"}},
        {"StartShadow", 0, "127.0.0.1:5900", {"23/33/127.0.0.1:5900"}, {}},
        {"EndShadow", 0, "", {"23/1/"}, {"TerminalShadow|off|terminal|7|Press 7|admin|Terminal Shadow Ended"}},
        {"DisableTerminalServer", 0, "10.0.0.5;10.0.0.6", {"25/1/10.0.0.5;10.0.0.6"}, {}},
        {"SomethingElse", -1, "", {}, {}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.function);
        Queue("", test.function, test.permission, test.parameter);
        EXPECT_EQ(monitor->ExecuteTerminalCommands(server), 1);
        EXPECT_EQ(Frames(), test.frames);
        std::vector<std::string> expected;
        for (const std::string& row : test.history) expected.push_back(kOption + row);
        EXPECT_EQ(TakeHistory(), expected);
    }
}

TEST_F(MonitorSessionCommandsTest, DialogsGoOutWithTheirRowAndABrokenOneIsDropped)
{
    CDataTable dialog;
    for (const char* column : {"Message", "Title", "Buttons"}) dialog.AddColumn(column, 1);
    dialog.AddColumn("Timeout", 2);
    dialog.AddRows(1);
    dialog.SetString(0, "Message", "Line stops at %s");
    dialog.SetString(0, "Title", "Shift");
    dialog.SetString(0, "Buttons", "OK");
    dialog.SetInt(0, "Timeout", 5000);
    std::string stream;
    dialog.ToBuffer(stream);
    // The broken dialog is queued first to show that it doesn't hold up the rows behind it.
    QueueDialog("not a table");
    QueueDialog(stream);
    Queue("", "AskShadow", 0, "", 1);
    // All three rows count, though the broken one yields no frame, which is why two frames follow.
    EXPECT_EQ(monitor->ExecuteTerminalCommands(server), 3);
    const std::vector<std::string> frames = Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].substr(0, 5), "21/1/");
    // The "%s" in the message must reach the terminal, and the history below, as it was written.
    EXPECT_NE(frames[0].find("Line stops at %s"), std::string::npos);
    EXPECT_NE(frames[1].find("Allow Corviskline to shadow this terminal?"), std::string::npos);
    EXPECT_EQ(TakeHistory(), (std::vector<std::string>{std::string(kOption) +
                                                       "TerminalMessage|send|terminal|7|Press 7|admin|Message sent to "
                                                       "terminal. Title: Shift. Message: Line stops at %s"}));
    EXPECT_NE(BootLogText(folder).find("dropped: not a dialog table"), std::string::npos);
    // Only the answer-waiting row stays, marked sent, and is not sent again.
    EXPECT_EQ(Value("Select group_concat(CmdFunction || ':' || Sent) from TerminalCommands"), "AskShadow:1");
    EXPECT_EQ(monitor->ExecuteTerminalCommands(server), 0);
}

TEST_F(MonitorSessionCommandsTest, FailedSendIsMarkedAndSlaveRunsNothing)
{
    bool master = false;
    // The lambda holds a reference to the local variable, so setting master to true later changes
    // the role of the monitor already made.
    services.isMaster = [&master] { return master; };
    monitor = MakeMonitor(7, "Press 7");
    Queue("reboot -f", "", 0x20);
    // A slave leaves the queue alone: the result is 0 and the row remains until the role changes.
    EXPECT_EQ(monitor->ExecuteTerminalCommands(server), 0);
    EXPECT_EQ(Value("Select count(*) from TerminalCommands"), "1");
    master = true;
    terminal.Close();
    // The send fails on the closed connection, yet the row counts as handled and is deleted; the
    // failure shows in the history and the log, and there is no second attempt.
    EXPECT_EQ(monitor->ExecuteTerminalCommands(server), 1);
    EXPECT_EQ(TakeHistory(), (std::vector<std::string>{std::string(kOption) +
                                                       "Command|reboot -f|terminal|7|Press 7|admin|Reboot Terminal "
                                                       "(send failed)"}));
    EXPECT_EQ(Value("Select count(*) from TerminalCommands"), "0");
    EXPECT_NE(BootLogText(folder).find("not sent"), std::string::npos);
}

TEST_F(MonitorSessionCommandsTest, CallersRowsCarryNoRightTheirRequestLacks)
{
    // A caller allowed to write the table, but not to reboot, writes every bit by plain SQL.
    for (const char* sql : {"Insert into TerminalCommands (TermId, IssuedBy, Cmd, Permission) values (7, 'op', "
                            "'reboot -f', -1)",
                            "Insert into TerminalCommands (TermId, IssuedBy, Cmd, Permission) values (7, 'op', "
                            "'restart', 0)",
                            "Update TerminalCommands set Permission = 9223372036854775807 where Cmd = 'restart'"})
    {
        CBrevaneQuery query;
        query.SetSql(sql);
        query.UserName = "op";
        // 0x103 is 0x100 + 2 + 1, or 259: it has the restart bit but not 0x20 for a reboot.
        query.RightsMask = 0x103;
        ASSERT_EQ(query.Execute(config), 0) << query.GetErrorText();
    }
    // The stored permission is what was written, cut down to the caller's mask: -1 & 0x103 gives
    // 259, and so does the largest 64-bit number in the later update.
    EXPECT_EQ(Value("Select group_concat(Cmd || ':' || Permission) from TerminalCommands order by id"),
              "reboot -f:259,restart:259");
    EXPECT_EQ(monitor->ExecuteTerminalCommands(server), 2);
    // Both rows are dealt with, but only the restart passes, as its bit survived the mask.
    EXPECT_EQ(Frames(), (std::vector<std::string>{"9/2/restart"}));
    const std::vector<std::string> rows = TakeHistory();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[0].find("Reboot Terminal permission denied"), std::string::npos);
}

}  // namespace
