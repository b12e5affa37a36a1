/*
 * Plays terminal 7 towards a monitor session and checks what its frames with codes 18 and 21 to 24
 * do to the database. A frame goes in with Send(code, flags, payload); Receive() then takes the
 * reply, while Silent() asserts that none came. The effects are read back from the Users and
 * TerminalCommands tables and from the history rows that TakeHistory() returns. Several tests call
 * TakeHistory() once before their real steps, so that rows left by the preparation don't enter the
 * comparison.
 */
#include "MonitorDispatchFixture.h"
#include "ScrambledPassword.h"

#include <gtest/gtest.h>

namespace {

std::string Scrambled(const std::string& plain)
{
    CScrambledPassword password;
    password.SetPlain(plain);
    return password.GetScrambled();
}

std::string Plain(const std::string& scrambled)
{
    CScrambledPassword password;
    password.SetScrambled(scrambled);
    return password.GetPlain();
}

class MonitorSessionAnswersTest : public MonitorHandlerFixture
{
protected:
    void SetUp() override
    {
        MonitorHandlerFixture::SetUp();
        // Both users start with a known password, "old-anna" for 5 and "old-bert" for 6, and with
        // a required change, so a test can tell which of the two was altered.
        for (const auto& [id, name] : {std::pair{5, "anna"}, std::pair{6, "bert"}})
        {
            const std::string prefix = "Insert into Users (UserId, Attribute, Value) values (" + std::to_string(id);
            Exec(prefix + ", 'Name', '" + name + "')");
            Exec(prefix + ", 'Password', '" + Scrambled(std::string("old-") + name) + "')");
            Exec(prefix + ", 'RequirePasswordChange', 'YES')");
        }
        // Rows 17 and 19 belong to terminal 7 and row 18 to terminal 8; all three count as sent
        // and still waiting for an answer.
        Exec("Insert into TerminalCommands (id, TermId, Cmd, WaitForAnswer, Sent) values (17, 7, 'x', 1, 1), "
             "(18, 8, 'x', 1, 1), (19, 7, 'x', 1, 1)");
    }
    std::string StoredPassword(int id)
    {
        return Plain(Value("Select Value from Users where Attribute = 'Password' and UserId = " + std::to_string(id)));
    }
};

TEST_F(MonitorSessionAnswersTest, CommandAnswersTouchOnlyThisTerminalsRows)
{
    Send(21, 2, "17\nOK\n");
    Send(21, 2, "18\nOK");
    Send(21, 0x82, "19");
    Send(21, 0x82, "18");
    Send(21, 2, "x17\nbad");
    Send(21, 2, "19");
    Send(21, 10, "17\nlate");
    EXPECT_TRUE(Silent());
    // Row 17 keeps "OK" despite the "x17" and flags 10 frames, row 18 stays unanswered because it
    // is another terminal's, and row 19 is gone, hence two entries.
    EXPECT_EQ(Value("Select group_concat(id || ':' || Answered || ':' || ifnull(Answer, '-')) from TerminalCommands "
                    "order by id"),
              "17:1:OK,18:0:-");
    // With flags 1 the frame does get a reply, but the stored answer stays "OK".
    Send(21, 1, "17\nagain");
    const auto reply = Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 21);
    EXPECT_EQ(reply->flags, 8);
    EXPECT_EQ(Value("Select Answer from TerminalCommands where id = 17"), "OK");
}

TEST_F(MonitorSessionAnswersTest, PasswordChangesOnlyForTheTerminalsUser)
{
    struct Case
    {
        std::string payload;
        const char* reason;  // nullptr: changed
    };
    monitor->SetCurrentUser("anna");
    TakeHistory();
    // The accepted case must stay last: it replaces the password, and the case before it needs
    // "old-anna" still stored. A payload of one line or of three is refused just like a wrong
    // name, "bert" is refused although he exists, and "ANNA" shows that case doesn't matter.
    const Case cases[] = {
        {"anna", "Invalid user name"},
        {"anna\n" + Scrambled("new-1") + "\nmore", "Invalid user name"},
        {"ghost\n" + Scrambled("new-1"), "Invalid user name"},
        {"bert\n" + Scrambled("new-1"), "Invalid user name"},
        {"anna\n" + Scrambled("old-anna"), "New password must be different than old password"},
        {"ANNA\n" + Scrambled("new-1"), nullptr},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.payload);
        Send(22, 1, test.payload);
        const auto reply = Receive();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->code, 22);
        EXPECT_EQ(reply->flags, test.reason ? 10 : 6);
        EXPECT_EQ(reply->payload, test.reason ? test.reason : "");
    }
    EXPECT_EQ(StoredPassword(5), "new-1");
    EXPECT_EQ(StoredPassword(6), "old-bert");
    EXPECT_EQ(Value("Select Value from Users where UserId = 5 and Attribute = 'RequirePasswordChange'"), "NO");
    // One row for six requests: the five refusals leave nothing in the history.
    EXPECT_EQ(TakeHistory(), (std::vector<std::string>{
                                 "LogUserConfigEvents|UserAuthentication|Password|user|5|anna||Password changed"}));
    Send(22, 2, "anna\n" + Scrambled("new-2"));
    EXPECT_TRUE(Silent());
}

TEST_F(MonitorSessionAnswersTest, PasswordChangeAfterAnsweredLoginIsAccepted)
{
    // Nobody calls SetCurrentUser here; the answered code 18 frame alone makes bert the user whose
    // password may change.
    Send(18, 1, "bert");
    ASSERT_TRUE(Receive());
    Send(22, 1, "bert\n" + Scrambled("new-b"));
    const auto reply = Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->flags, 6);
    EXPECT_EQ(StoredPassword(6), "new-b");
    EXPECT_EQ(TakeHistory(), (std::vector<std::string>{
                                 "LogUserConfigEvents|UserAuthentication|Password|user|6|bert||Password changed"}));
}

TEST_F(MonitorSessionAnswersTest, ShadowOutcomesAndTerminalEventsReachTheHistory)
{
    // The shadow is started by a queued command so that the session knows its issuer: the code 23
    // frames carry no name, yet their history rows say "admin".
    Exec("Insert into TerminalCommands (TermId, IssuedBy, CmdFunction) values (7, 'admin', 'StartShadow')");
    monitor->ExecuteTerminalCommands(server);
    ASSERT_TRUE(Receive());
    TakeHistory();
    Send(23, 0x26);
    Send(23, 0x2A);
    Send(23, 0x0A);
    Send(23, 0x22);
    EXPECT_TRUE(Silent());
    Send(23, 1);
    const auto shadowReply = Receive();
    ASSERT_TRUE(shadowReply);
    EXPECT_EQ(shadowReply->flags, 8);
    // Of the five code 23 frames, two leave a row.
    EXPECT_EQ(TakeHistory(),
              (std::vector<std::string>{
                  "LogTermMonitorEvents|TerminalShadow|on|terminal|7|Press 7|admin|Terminal Shadow Started",
                  "LogTermMonitorEvents|TerminalShadow|on|terminal|7|Press 7|admin|Terminal Shadow Rejected"}));

    // The payload lines are object type, object name, event, value and text. An empty name stands
    // for the terminal itself, and "%s" must arrive in the history unexpanded.
    Send(24, 1, "terminal\n\nAlarm\nhigh\nOven %s too hot\n");
    Send(24, 1, "user\nANNA\nBadge\nread\nat door\nextra");
    // The type is matched by case: "User" is not looked up, so the row gets id 0 and no name,
    // whereas "user" with "ANNA" finds id 5.
    Send(24, 1, "User\nanna\nBadge\nread\nat door");
    Send(24, 6, "terminal\n\nAlarm\nhigh\nignored");
    EXPECT_TRUE(Silent());
    // Without the fifth line the event is refused with flags 10 and leaves no row.
    Send(24, 1, "terminal\n\nAlarm\nhigh");
    const auto eventReply = Receive();
    ASSERT_TRUE(eventReply);
    EXPECT_EQ(eventReply->flags, 10);
    EXPECT_EQ(TakeHistory(), (std::vector<std::string>{
                                 "LogTermMonitorEvents|Alarm|high|terminal|7|Press 7||Oven %s too hot",
                                 "LogTermMonitorEvents|Badge|read|user|5|ANNA||at door",
                                 "LogTermMonitorEvents|Badge|read|User|0|||at door"}));
}

}  // namespace
