#include "MonitorSessionFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace monitor_tests;

TEST_F(MonitorSessionTest, AKnownTerminalIsAskedForItsIdentityAndRecorded)
{
    AddTerminal(7, "Press 7", kMac);
    Exec("Insert into BootStatus (TerminalId, Status, Timestamp) values (7, 'Booting', 0)");
    Exec("Insert into TerminalArp (TerminalId, IPAddress) values (8, '127.0.0.9')");
    StartListener();
    SimScript script = Start(true);
    AnswerIdentity(script);
    script.push_back(SimStep::Pause(1500));
    script.push_back(SimStep::Close());
    auto played = Play(script);

    EXPECT_TRUE(WaitFor([this] { return Value("Select TerminalType from MonitorConnections where TerminalId = 7") == "TERMINAL"; }));
    EXPECT_EQ(Value("Select State from MonitorConnections where TerminalId = 7"), "UP");
    // The stats row takes the identity answers after the connection row; wait for them under load.
    const std::string stats = "Select Hostname || '|' || HardwareModel || '|' || IPAddress from TerminalStats where Mac = '" +
                              std::string(kMac) + "'";
    WaitFor([&] { return Value(stats) == "press-7|T-400|127.0.0.9"; });
    EXPECT_EQ(Value(stats), "press-7|T-400|127.0.0.9");
    EXPECT_EQ(Value("Select count(*) from BootStatus"), "0");
    EXPECT_EQ(Value("Select group_concat(TerminalId) from TerminalArp"), "7");

    const SimTerminalResult result = played.get();
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(result.keyed);
    EXPECT_EQ(FrameCodes(result), (std::vector<int>{25, 34, 7, 6, 4, 3, 8, 15, 14, 16, 48, 10, 56, 55}));
    ASSERT_TRUE(WaitFor([this] { return slots.CountBusy() == 0; }));
    // The last connection took the terminal's rows with it.
    EXPECT_EQ(Value("Select count(*) from MonitorConnections"), "0");
}

TEST_F(MonitorSessionTest, AnUnknownTerminalIsAskedOnceItsMacIsKnown)
{
    // The session's first look at its role, just before it looks up its terminal, waits until the
    // MAC is in Terminals; the session took its identity, unknown, when it was accepted.
    std::promise<void> added;
    monitor.isMaster = [known = added.get_future().share()] {
        known.wait_for(WaitBound(std::chrono::seconds(30)));
        return true;
    };
    StartListener();
    SimScript script = Start(false, SimKeyMode::Short);
    // The information requests follow once the MAC is in Terminals.
    for (int i = 0; i < 12; ++i) script.push_back(SimStep::Expect(SimStepKind::ExpectFrame));
    script.push_back(SimStep::Close());
    auto played = Play(script);
    const bool accepted = WaitFor([this] { return slots.CountBusy() == 1; });
    AddTerminal(9, "Late", kMac);
    added.set_value();
    ASSERT_TRUE(accepted);
    const SimTerminalResult result = played.get();
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_FALSE(result.keyed);
    const std::vector<int> codes = FrameCodes(result);
    EXPECT_EQ(std::vector<int>(codes.begin(), codes.begin() + 3), (std::vector<int>{25, 34, 7}));
}

TEST_F(MonitorSessionTest, ASilentTerminalIsDroppedTwoSecondsAfterAPoll)
{
    AddTerminal(7, "Press 7", kMac);
    StartListener();
    SimScript script = Start(true);
    script.push_back(SimStep::Expect(SimStepKind::ExpectFrame));  // the poll, 10 s on
    script.push_back(SimStep::Expect(SimStepKind::ExpectClose));
    const SimTerminalResult result = Play(script, 15000).get();
    ASSERT_TRUE(result.ok) << result.error;
    const SimStepResult& poll = result.steps[result.steps.size() - 2];
    const SimStepResult& close = result.steps.back();
    EXPECT_EQ(poll.code, 10);
    const double silentMs = close.endMs - poll.endMs;
    EXPECT_GE(silentMs, 1900);
    EXPECT_LE(silentMs, 2700);
    ASSERT_TRUE(WaitFor([this] { return slots.CountBusy() == 0; }));
    std::lock_guard lock(resultsMutex);
    EXPECT_EQ(results, std::vector<int>{-1});
}

TEST_F(MonitorSessionTest, BasicCodesAreAnsweredAsTheProtocolSays)
{
    AddTerminal(7, "Press 7", kMac);
    StartListener();
    SimScript script = Start(true, SimKeyMode::Reject);
    struct Case
    {
        uint16_t code;
        uint16_t flags;
        int replyFlags;  // -1: no reply
    };
    const std::vector<Case> cases = {{2, 3, -1}, {2, 1, 6}, {5, 1, 10}, {4, 10, -1}, {37, 0, 26}, {60, 1, 26},
                                     {18, 1, 2}, {17, 1, -1}};
    for (const Case& c : cases)
    {
        script.push_back(SimStep::Frame(c.code, c.flags));
        if (c.replyFlags >= 0) script.push_back(SimStep::Expect(SimStepKind::ExpectFrame));
    }
    script.push_back(SimStep::Close());
    const SimTerminalResult result = Play(script).get();
    ASSERT_TRUE(result.ok) << result.error;
    std::vector<const SimStepResult*> frames;
    for (const SimStepResult& step : result.steps)
        if (step.name == StepName(SimStepKind::ExpectFrame)) frames.push_back(&step);
    ASSERT_EQ(frames.size(), 19u);
    std::vector<std::pair<int, int>> replies;
    for (size_t i = 14; i < frames.size(); ++i) replies.emplace_back(frames[i]->code, frames[i]->flags);
    EXPECT_EQ(replies, (std::vector<std::pair<int, int>>{{2, 6}, {5, 10}, {37, 26}, {60, 26}, {18, 2}}));
    EXPECT_EQ(frames[14]->payload, (Bytes{0, 0, 1, 0}));
}

TEST_F(MonitorSessionTest, TerminalStatementsRunWithoutRights)
{
    AddTerminal(7, "Press 7", kMac);
    StartListener();
    const std::vector<std::string> refused = {
        "Update Terminals set Value = 'x' where Attribute = 'Name'",
        "Insert into Users (UserId, Attribute, Value) values (5, 'Name', 'intruder')",
        "Delete from BrevanePermissions",
        "Drop table TerminalData",
        "PRAGMA journal_mode = OFF",
        "Insert into TerminalData (TerminalId, Attribute) values (7, 'b'); Delete from Terminals",
    };
    SimScript script = Start(true);
    script.push_back(SimStep::Frame(17, 2, Text("Insert into TerminalData (TerminalId, Attribute) values (7, 'a')")));
    for (const std::string& statement : refused) script.push_back(SimStep::Frame(17, 2, Text(statement)));
    script.push_back(SimStep::Pause(300));
    script.push_back(SimStep::Close());
    ASSERT_TRUE(Play(script).get().ok);
    ASSERT_TRUE(WaitFor([this] { return slots.CountBusy() == 0; }));
    EXPECT_EQ(Value("Select group_concat(Attribute) from TerminalData"), "a");
    EXPECT_EQ(Value("Select Value from Terminals where Attribute = 'Name'"), "Press 7");
    EXPECT_EQ(Value("Select count(*) from Users"), "0");
    EXPECT_EQ(Value("PRAGMA journal_mode") == "off", false);
    const std::string log = LogText();
    for (const std::string& statement : refused)
        EXPECT_NE(log.find("statement of terminal Press 7"), std::string::npos) << statement;
    EXPECT_NE(log.find("not one statement"), std::string::npos);
}

TEST_F(MonitorSessionTest, AnUnidentifiedPeerRunsNoStatement)
{
    StartListener();
    SimScript script = Start(false);
    script.push_back(SimStep::Frame(17, 2, Text("Insert into TerminalData (TerminalId, Attribute) values (7, 'a')")));
    script.push_back(SimStep::Pause(300));
    script.push_back(SimStep::Close());
    ASSERT_TRUE(Play(script).get().ok);
    ASSERT_TRUE(WaitFor([this] { return slots.CountBusy() == 0; }));
    EXPECT_EQ(Value("Select count(*) from TerminalData"), "0");
}

TEST_F(MonitorSessionTest, TeardownKeepsRowsWhileAnotherConnectionLives)
{
    const SlotPtr first = slots.Acquire();
    const SlotPtr second = slots.Acquire();
    slots.SetIdentity(first, kMac, 7, "Press 7");
    slots.SetIdentity(second, kMac, 7, "Press 7");
    Exec("Insert into MonitorConnections (Mac, BrevaneIp, TerminalId, State) values ('m', '127.0.0.1', 7, 'UP')");
    Exec("Insert into MonitorConnections (Mac, BrevaneIp, TerminalId, State) values ('m', '127.0.0.2', 7, 'UP')");
    Exec("Insert into UserLogin (TerminalId, UserId, Time) values (7, 3, 0)");
    Exec("Insert into TerminalCommands (TermId, Cmd, WaitForAnswer) values (7, 'restart', 1)");
    Exec("Insert into TerminalCommands (TermId, Cmd, WaitForAnswer) values (8, 'restart', 1)");

    EndMonitorConnection(monitor, "m", "127.0.0.1", 7);
    EXPECT_EQ(Value("Select group_concat(BrevaneIp) from MonitorConnections"), "127.0.0.2");
    EXPECT_EQ(Value("Select count(*) from UserLogin"), "1");

    slots.Release(first);
    EndMonitorConnection(monitor, "m", "127.0.0.2", 7);
    EXPECT_EQ(Value("Select count(*) from MonitorConnections"), "0");
    EXPECT_EQ(Value("Select count(*) from UserLogin"), "0");
    EXPECT_EQ(Value("Select group_concat(TermId) from TerminalCommands"), "8");
    slots.Release(second);
}

}  // namespace
