/*
 * Sends login, log-off and logged-off requests to a terminal's monitor thread and judges it by
 * three traces: the reply frame, the database rows and the event history. The fixture's monitor
 * stands for terminal 7, "Press 7", and several tests swap it for one with another id or with
 * hooks in place. A request is handled within Send, so rows and replies can be read right after
 * it. TakeHistory empties what it returns, so a later call sees only the events since the previous
 * one.
 */
#include "ListenerFixture.h"
#include "MonitorDispatchFixture.h"
#include "ScrambledPassword.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class MonitorSessionLoginTest : public MonitorHandlerFixture
{
protected:
    void SetUp() override
    {
        MonitorHandlerFixture::SetUp();
        Exec("Insert into TerminalServerGroups (id, Name, GroupType, TerminalServers) values (10, 'Office', 'RDP', '')");
        // Users are stored as attribute rows. Only anna (5) has a card and a server group; bert
        // (6) has just a name, so switching to him must drop her group. dora and eve differ only
        // in the case of their Disabled value.
        Exec("Insert into Users (UserId, Attribute, Value) values (5, 'Name', 'anna'), (5, 'CardNumber', 'C-55'), "
             "(5, 'TerminalServerGroup', '10'), (6, 'Name', 'bert'), (8, 'Name', 'dora'), (8, 'Disabled', 'YES'), "
             "(9, 'Name', 'eve'), (9, 'Disabled', 'yes')");
    }
    // Tells groups brought in by the current user from the terminal's own, which may be in the
    // same list without the flag.
    static bool HasUserGroup(CTerminalMonitorThread& thread)
    {
        for (const TerminalGroup& group : thread.Groups())
            if (group.userGroup) return true;
        return false;
    }
};

TEST_F(MonitorSessionLoginTest, CurrentUserChangesKeepLoginRowsGroupsAndHistory)
{
    // The stored name is "anna": the lookup ignores case, while the property and the history keep
    // the spelling that was passed in.
    monitor->SetCurrentUser("Anna");
    EXPECT_EQ(monitor->currentUserId, 5);
    EXPECT_EQ(Value("Select Value from TerminalProperties where TerminalId = 7 and Property = 'CONTEXTUSER'"), "Anna");
    EXPECT_EQ(Value("Select UserId from UserLogin where TerminalId = 7"), "5");
    EXPECT_TRUE(HasUserGroup(*monitor));
    EXPECT_EQ(TakeHistory(),
              (std::vector<std::string>{
                  "local|LogTermMonitorEvents|UserAuthentication|Login|user|5|Anna||Logged in to terminal Press 7",
                  "local|LogTermMonitorEvents|UserAuthentication|Login|terminal|7|Press 7||User Anna logged in"}));

    // From a known user to an unknown name: the log-off events, no login events.
    Exec("Insert into UserProperties (UserId, TerminalId, Property, Value) values (5, 7, 'Shift', 'late')");
    // The name holds printf conversions, which must come back literally from TerminalProperties
    // instead of being expanded.
    monitor->SetCurrentUser("%s%n nobody");
    EXPECT_EQ(monitor->currentUserId, -1);
    EXPECT_EQ(Value("Select Value from TerminalProperties where TerminalId = 7 and Property = 'CONTEXTUSER'"),
              "%s%n nobody");
    EXPECT_EQ(Value("Select count(*) from UserLogin"), "0");
    // Logging off also removes what the user had stored for this terminal, here the Shift row
    // inserted just before the change.
    EXPECT_EQ(Value("Select count(*) from UserProperties"), "0");
    EXPECT_FALSE(HasUserGroup(*monitor));
    EXPECT_EQ(TakeHistory(),
              (std::vector<std::string>{
                  "local|LogTermMonitorEvents|UserAuthentication|Logoff|user|5|Anna||Logged off of terminal Press 7",
                  "local|LogTermMonitorEvents|UserAuthentication|Logoff|terminal|7|Press 7||User Anna logged off"}));

    // One known user to another replaces the login row.
    monitor->SetCurrentUser("anna");
    monitor->SetCurrentUser("bert");
    EXPECT_EQ(Value("Select group_concat(UserId) from UserLogin where TerminalId = 7"), "6");
    EXPECT_FALSE(HasUserGroup(*monitor));
}

TEST_F(MonitorSessionLoginTest, UnidentifiedTerminalChangesOnlyTheCurrentUser)
{
    // Both 0 and -1 count as no terminal id. The user is still resolved in memory, but no row may
    // be written under such an id.
    for (const int64_t id : {int64_t{0}, int64_t{-1}})
    {
        const auto other = MakeMonitor(id, "");
        other->SetCurrentUser("anna");
        EXPECT_EQ(other->currentUserId, 5);
        EXPECT_EQ(other->currentUserName, "anna");
        EXPECT_FALSE(HasUserGroup(*other));
        other->SetCurrentUser("");
        EXPECT_EQ(other->currentUserId, -1);
    }
    EXPECT_EQ(Value("Select count(*) from TerminalProperties"), "0");
    EXPECT_EQ(Value("Select count(*) from UserLogin"), "0");
    // Log-off events are tolerated here and login events are not; the loop also passes when there
    // is no history at all.
    for (const std::string& row : TakeHistory()) EXPECT_NE(row.find("|Logoff|"), std::string::npos) << row;
}

TEST_F(MonitorSessionLoginTest, LoginsAreAnsweredByNameCardAndState)
{
    // Bit 1 of the request flags asks for an answer: 1, 9 and 0x21 get one; 0, 2 and 6 do not.
    // 0x20 marks the text as a card id, so "anna" fails with 0x21 although the user exists. In
    // replies, 2 alone is a granted login, 0x42 an unknown name or card and 0x82 a disabled user.
    struct Case
    {
        uint16_t flags;
        const char* text;
        int replyFlags;  // -1: no reply
        const char* history;
    };
    const Case cases[] = {
        {1, "ANNA", 2, nullptr},
        {0x21, "C-55", 2, nullptr},
        {1, "C-55", 2, nullptr},  // a name that is no user name is tried as a badge
        {0x21, "anna", 0x42, "Login attempt failed for card id anna"},
        {1, "ghost %s", 0x42, "Login attempt failed for username ghost %s"},
        {1, "dora", 0x82, nullptr},
        {1, "eve", 2, nullptr},  // only "YES" disables
        {9, "ghost", 0x42, "Login attempt failed for username ghost"},
        {2, "anna", -1, nullptr},
        {6, "ghost", -1, nullptr},
        {0, "anna", -1, nullptr},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.text);
        Send(18, test.flags, test.text);
        if (test.replyFlags < 0)
        {
            EXPECT_TRUE(Silent());
            continue;
        }
        const auto reply = Receive();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->code, 18);
        EXPECT_EQ(reply->flags, test.replyFlags);
        // Only a granted login carries lines; a refusal is told by its flags alone.
        if (test.replyFlags == 2)
            EXPECT_FALSE(Lines(reply->payload).empty());
        else
            EXPECT_EQ(reply->payload, "");
        const std::vector<std::string> rows = TakeHistory();
        if (test.history)
            EXPECT_EQ(rows, (std::vector<std::string>{std::string("LogTermMonitorEvents|UserAuthentication|Login|"
                                                                  "terminal|7|Press 7||") +
                                                      test.history}));
        else
            EXPECT_TRUE(rows.empty());
    }
    // Only the refused badge leaves a row.
    EXPECT_EQ(Value("Select group_concat(CardId) from UnknownUsers"), "anna");
}

TEST_F(MonitorSessionLoginTest, UnknownBadgeTriedThreeTimesLeavesOneRow)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        Send(18, 0x21, "B-404");
        const auto reply = Receive();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->flags, 0x42);
    }
    // The quote and the statement after it must end up as plain card text in UnknownUsers, with
    // all four users still present afterwards.
    Send(18, 0x21, "'); Delete from Users; --");
    ASSERT_TRUE(Receive());
    // Every failed attempt is logged, three for B-404 and one for the quoted text, although
    // repeated badges share one UnknownUsers row.
    EXPECT_EQ(TakeHistory().size(), 4u);
    EXPECT_EQ(Value("Select group_concat(CardId, '|') from UnknownUsers order by id"),
              "B-404|'); Delete from Users; --");
    EXPECT_EQ(Value("Select count(distinct UserId) from Users"), "4");
}

TEST_F(MonitorSessionLoginTest, EmptyLoginGetsTheTerminalsOwnUnquotedLines)
{
    Exec("Insert into Terminals (TerminalId, Attribute, Value) values (7, 'UseServerGroups', 'YES'), "
         "(7, 'TerminalServerGroup', '10')");
    // The monitor was made before these rows were inserted, so it has to load them now. The login
    // text below is only blanks, which counts as empty.
    monitor->LoadTerminalProperties();
    Send(18, 1, "  ");
    const auto reply = Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->flags, 2);
    const std::vector<std::string> lines = Lines(reply->payload);
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) EXPECT_EQ(line.find('\''), std::string::npos) << line;
    EXPECT_TRUE(TakeHistory().empty());
}

TEST_F(MonitorSessionLoginTest, UnidentifiedTerminalsLoginRequestsAreRefused)
{
    monitor = MakeMonitor(-1, "");
    // The whole range of codes is refused with 10, which is 8 | 2, even for a user who exists.
    for (const uint16_t code : {18, 19, 20, 21, 22, 23, 24})
    {
        Send(code, 1, "anna");
        const auto reply = Receive();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->flags, 10);
    }
    // A badge unknown to the database would normally be recorded; from an unidentified terminal it
    // must leave no row.
    Send(18, 0x21, "B-1");
    ASSERT_TRUE(Receive());
    EXPECT_EQ(Value("Select count(*) from UnknownUsers"), "0");
}

TEST_F(MonitorSessionLoginTest, LogoffElsewhereWaitsForTheOtherTerminalsConfirmations)
{
    std::vector<std::shared_ptr<CEvent>> events;
    // The hook runs on the thread that waits for the confirmations while the helper thread walks
    // the list, so both take this lock.
    std::mutex eventsMutex;
    services.watchTable = [&](const std::shared_ptr<CEvent>& event, const std::string&) {
        std::lock_guard lock(eventsMutex);
        events.push_back(event);
    };
    monitor = MakeMonitor(7, "Press 7");
    AddTerminal(8, "Press 8", "00:11:22:33:44:08");
    AddTerminal(9, "Press 9", "00:11:22:33:44:09");
    // User 5 is logged in on 7, 8 and 9, user 6 on 10. Commands are expected for 8 and 9 only: the
    // asking terminal and the other user's terminal are left out.
    Exec("Insert into UserLogin (TerminalId, UserId, Time) values (7, 5, 1), (8, 5, 1), (9, 5, 1), (10, 6, 1)");
    const auto others = std::make_pair(MakeMonitor(8, "Press 8"), MakeMonitor(9, "Press 9"));
    // The other terminals confirm their log-off commands, each change signalled as the server does.
    std::thread confirmations([&] {
        // An event that is never set serves as a 300 ms sleep, giving the request time to queue
        // its commands and start waiting.
        CEvent never(true);
        never.Wait(300);
        for (CTerminalMonitorThread* other : {others.first.get(), others.second.get()})
        {
            TerminalMonitorMsg30 confirmation;
            confirmation.SetHeader(20, 2, 4);
            confirmation.PutText("anna", 0);
            other->DispatchMessage(server, confirmation);
            // Signalled after each confirmation: the first wakes the waiter while one command is
            // still open, so it must look again and keep waiting.
            std::lock_guard lock(eventsMutex);
            for (const auto& event : events) event->Set();
        }
    });
    const auto start = std::chrono::steady_clock::now();
    Send(19, 1, "Anna");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Joined before the first ASSERT, because an early return with a joinable thread would end the
    // whole test program.
    confirmations.join();
    const auto reply = Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 19);
    EXPECT_EQ(reply->flags, 6);
    // Unconfirmed, the request would take about 5 s, so less than 4 s shows that the confirmations
    // ended the wait.
    EXPECT_LT(seconds, 4.0);
    EXPECT_EQ(Value("Select group_concat(TermId || ':' || CmdFunction || ':' || WaitForAnswer || ':' || Answered) "
                    "from TerminalCommands order by TermId"),
              "8:LogoffUser:1:1,9:LogoffUser:1:1");

    // Without confirmations the answer comes after about 5 s; an unknown user gets none.
    Exec("Delete from TerminalCommands");
    const auto unanswered = std::chrono::steady_clock::now();
    Send(19, 1, "anna");
    EXPECT_GE(std::chrono::steady_clock::now() - unanswered, std::chrono::milliseconds(4900));
    ASSERT_TRUE(Receive());
    Send(19, 1, "ghost");
    Send(19, 2, "anna");
    EXPECT_TRUE(Silent());
}

TEST_F(MonitorSessionLoginTest, LoggedOffConfirmsOneCommandAndResetsSessionsWhenAsked)
{
    RecordBootLogs(folder);
    GetLogFile().SetEnabledMask(LOG_THREADS | LOG_COMMANDS);
    // Two open commands for this terminal and one for terminal 8, to show that a confirmation
    // settles a single command, the lowest id, and leaves other terminals' commands alone.
    Exec("Insert into TerminalCommands (id, TermId, CmdFunction, WaitForAnswer) values (3, 7, 'LogoffUser', 1), "
         "(4, 7, 'LogoffUser', 1), (5, 8, 'LogoffUser', 1)");
    Send(20, 2, "ghost");
    // Neither an unknown name nor flags 10, which add 8 to the plain confirmation's 2, may mark a
    // command as answered.
    Send(20, 10, "anna");
    EXPECT_EQ(Value("Select sum(Answered) from TerminalCommands"), "0");
    Send(20, 2, "anna");
    EXPECT_EQ(Value("Select group_concat(id) from TerminalCommands where Answered = 1"), "3");
    EXPECT_TRUE(Silent());
    // The "not reset" log line is how the test sees that a reset was tried; its absence means the
    // plain confirmation did not try one.
    EXPECT_EQ(BootLogText(folder).find("not reset"), std::string::npos);

    // A request with 0x80 resets even for an unknown name.
    Send(20, 0x81, "ghost");
    EXPECT_NE(BootLogText(folder).find("sessions of terminal Press 7 not reset"), std::string::npos);
}

}  // namespace
