#include "MonitorSessionFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace monitor_tests;

// Sleeps five times shorter: 400 ms for "v02.03" or with a console, 2 s for "v02.04" without.
constexpr int kDivisor = 5;

class MonitorSessionOldTerminalTest : public MonitorSessionTest
{
protected:
    void SetUp() override
    {
        MonitorSessionTest::SetUp();
        monitor.periodDivisor = kDivisor;
        monitor.addEventHistory = [this](const LocalEventHistoryRow& row) {
            std::lock_guard lock(historyMutex);
            history.push_back(row.value + "|" + row.user + "|" + row.description);
        };
        GetLogFile().SetEnabledMask(LOG_THREADS | LOG_COMMANDS);
    }
    static SimScript OldTerminal(const std::string& version, const std::string& serve)
    {
        SimScript script;
        AppendOpening(script, 1, "");
        script.push_back(SimStep::Expect(SimStepKind::ExpectRawCode));
        script.push_back(SimStep::RawString(version));
        script.push_back(ParseSimScript("oldmonitor " + serve).at(0));
        script.push_back(SimStep::Close());
        return script;
    }
    static std::vector<double> Times(const SimTerminalResult& result, int32_t code)
    {
        std::vector<double> times;
        for (const SimStepResult& step : result.steps)
            if (step.name == "old-raw" && step.rawCode == code) times.push_back(step.startMs);
        return times;
    }
    static std::vector<std::string> CommandLines(const SimTerminalResult& result)
    {
        std::vector<std::string> lines;
        for (const SimStepResult& step : result.steps)
            if (step.name == "old-raw" && step.rawCode == 6) lines.push_back(step.rawString);
        return lines;
    }

    std::mutex historyMutex;
    std::vector<std::string> history;
};

TEST_F(MonitorSessionOldTerminalTest, PacingFollowsFirmwareAndConsoles)
{
    AddTerminal(7, "Press 7", kMac);
    StartListener();
    struct Case
    {
        std::string version;
        uint32_t consoles;
        double minGapMs;
        double maxGapMs;
    };
    for (const Case& c : {Case{"v02.03.1", 0, 350, 1200}, Case{"v02.04.2", 0, 1900, 3500},
                          Case{"V02.04.2", 1, 350, 1200}})
    {
        SCOPED_TRACE(c.version + " " + std::to_string(c.consoles));
        monitor.consoleCount = [c] { return c.consoles; };
        const SimTerminalResult result = Play(OldTerminal(c.version, "4600 answer 4=" + c.version)).get();
        ASSERT_TRUE(result.ok) << result.error;
        const std::vector<double> polls = Times(result, 2);
        ASSERT_GE(polls.size(), 2u);
        ExpectPollGaps(polls, 1, c.minGapMs, c.maxGapMs);
        ASSERT_TRUE(WaitFor([this] { return slots.CountBusy() == 0; }));
    }
    // The second pass refreshes the statistics row and the connection row.
    EXPECT_EQ(Value("Select FirmwareVersion || '|' || HardwareModel || '|' || BootromVersion || '|' || IPAddress "
                    "from TerminalStats"),
              "V02.04.2|OLD-1|rom 1|127.0.0.1");
}

TEST_F(MonitorSessionOldTerminalTest, QueuedCommandLinesGoOneAPassOnTheMasterWithTheirChecks)
{
    AddTerminal(7, "Press 7", kMac);
    Exec("Insert into TerminalCommands (TermId, IssuedBy, Cmd, CmdFunction, Permission) values "
         "(7, 'admin', 'restart', '', 256), (7, 'admin', '/bin/touchcal', '', 2048), (7, 'op', 'reboot -f', '', 0), "
         "(7, 'admin', '', 'EnableTerminal', -1)");
    std::atomic<bool> master{false};
    std::atomic<int> roleLooks{0};
    monitor.isMaster = [&] {
        ++roleLooks;
        return master.load();
    };
    StartListener();
    // The terminal ends at the poll that follows its second command line.
    auto played = Play(OldTerminal("v02.03.1", std::to_string(WaitBoundMs(30000)) + " commands 2"));
    // The session has looked at its role where a master passes its commands.
    ASSERT_TRUE(WaitFor([&] { return roleLooks >= 1; }));
    EXPECT_EQ(Value("Select count(*) from TerminalCommands"), "4");
    master = true;
    const SimTerminalResult result = played.get();
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(CommandLines(result), (std::vector<std::string>{"reboot -f", "/bin/touchcal"}));
    // Each command is a pass of its own, with no poll between the two sent.
    const std::vector<double> sent = Times(result, 6);
    ASSERT_EQ(sent.size(), 2u);
    for (const double poll : Times(result, 2)) EXPECT_FALSE(poll > sent[0] && poll < sent[1]);
    EXPECT_EQ(Value("Select count(*) from TerminalCommands"), "0");
    std::lock_guard lock(historyMutex);
    EXPECT_EQ(history, (std::vector<std::string>{
                           "reboot -f|admin|Restart Terminal", "/bin/touchcal|admin|Calibrate Touchscreen",
                           "reboot -f|op|Reboot Terminal permission denied. User does not have permission to reboot "
                           "terminals"}));
    EXPECT_TRUE(Logged("removed: it has no command line"));
}

TEST_F(MonitorSessionOldTerminalTest, ReportsOfAKnownTerminalAreStored)
{
    AddTerminal(7, "Press 7", kMac);
    // The session waits after its third poll, which brought the last report, until the test has
    // read what it stored: its end clears the terminal's properties.
    std::promise<void> read;
    monitor.consoleCount = [polls = 0, held = read.get_future().share()]() mutable {
        if (++polls == 3) held.wait_for(WaitBound(std::chrono::seconds(30)));
        return 0u;
    };
    StartListener();
    // The terminal ends once it has handed out its three reports.
    auto played = Play(OldTerminal("v02.03.1", std::to_string(WaitBoundMs(30000)) +
                                                   " polls 3 report 3=mod_1_speed:fast\\nmod_1_mode:auto report "
                                                   "3=mod_2_a:1\\nmod_2_b:2\\n report 7=10.0.0.5;10.0.0.6"));
    std::string stored;
    EXPECT_TRUE(WaitFor([&] {
        stored = Value("Select (select group_concat(InstallId || ':' || PropertyName || '=' || PropertyValue, ' ') from "
                       "(select * from ModuleSettings where TermId = 7 order by InstallId, PropertyName)) || '|' || "
                       "(select Value from TerminalProperties where TerminalId = 7 and Property = 'TERMINALSERVERS')");
        return stored == "1:mode=auto 1:speed=fast 2:a=1 2:b=2|10.0.0.5;10.0.0.6";
    })) << stored;
    read.set_value();
    const SimTerminalResult result = played.get();
    ASSERT_TRUE(result.ok) << result.error;
}

TEST_F(MonitorSessionOldTerminalTest, UnknownTerminalsReportsAreDroppedAndPollsGoOn)
{
    StartListener();
    const SimTerminalResult result =
        Play(OldTerminal("v02.03.1", "2000 report 3=mod_1_speed:fast report 7=10.0.0.5")).get();
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_GE(Times(result, 2).size(), 3u);
    EXPECT_EQ(Value("Select count(*) from ModuleSettings"), "0");
    EXPECT_EQ(Value("Select count(*) from TerminalProperties"), "0");
    EXPECT_EQ(Value("Select count(*) from TerminalStats"), "1");
}

TEST_F(MonitorSessionOldTerminalTest, RefreshFlagBringsAFullRefresh)
{
    AddTerminal(7, "Press 7", kMac);
    // The first pass only makes the statistics row, the second asks the terminal; the session waits
    // after that pass's poll until the test has marked the refresh, which the third pass brings.
    std::promise<void> marked;
    monitor.consoleCount = [calls = 0, held = marked.get_future().share()]() mutable {
        if (++calls == 2) held.wait_for(WaitBound(std::chrono::seconds(30)));
        return 0u;
    };
    StartListener();
    auto played = Play(OldTerminal("v02.03.1", std::to_string(WaitBoundMs(30000)) + " polls 3"));
    // The model is the terminal's answer: the statistics row reads "Unknown" until the second pass.
    ASSERT_TRUE(WaitFor([this] { return Value("Select count(*) from MonitorConnections where State = 'UP'") == "1" &&
                                        Value("Select HardwareModel from TerminalStats") == "OLD-1"; }));
    slots.MarkAllForRefresh();
    marked.set_value();
    const SimTerminalResult result = played.get();
    ASSERT_TRUE(result.ok) << result.error;
    for (const int32_t code : {5, 49, 48}) EXPECT_EQ(Times(result, code).size(), 2u) << code;
}

}  // namespace
