#include "DescriptorWatch.h"
#include "MonitorSessionFixture.h"
#include "SessionWake.h"
#include "StatementLogDBThread.h"
#include "TerminalCommandNotices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace {

using namespace monitor_tests;

// The session loop's clock runs five times faster: a poll every 2 s without consoles and every
// 600 ms with one, answers due within 400 ms, the console count read every 2 s.
constexpr int kDivisor = 5;

class MonitorSessionPollTest : public MonitorSessionTest
{
protected:
    void SetUp() override
    {
        MonitorSessionTest::SetUp();
        monitor.periodDivisor = kDivisor;
    }
    static SimStep Serve(const std::string& options)
    {
        return ParseSimScript("monitor " + options).at(0);
    }
    // Known terminals with MACs made from the format and their number, each answering its
    // identity and then served for the given time.
    std::vector<SimTerminalSpec> KnownTerminals(int count, int64_t firstId, const char* macFormat,
                                                const std::string& serve)
    {
        std::vector<SimTerminalSpec> terminals;
        for (int i = 0; i < count; ++i)
        {
            char mac[18];
            std::snprintf(mac, sizeof mac, macFormat, i);
            AddTerminal(firstId + i, "Press " + std::to_string(i), mac);
            SimScript script = Start(true);
            AnswerIdentity(script);
            script.push_back(Serve(serve));
            script.push_back(SimStep::Close());
            terminals.push_back({script, mac});
        }
        return terminals;
    }
    // A database thread that logs its statements for the sessions, with command notices on it.
    void UseDatabase(CStatementLogDBThread& db, CTerminalCommandNotices& notices)
    {
        monitor.db = &db;
        monitor.commandNotices = &notices;
    }
    // When the server's polls (requests and keep-alives) reached a monitor step.
    static std::vector<double> Polls(const SimTerminalResult& result)
    {
        std::vector<double> times;
        for (const SimStepResult& step : result.steps)
            if (step.name == "monitor-frame" && ((step.flags & 1) || (step.code == 1 && step.flags == 0)))
                times.push_back(step.startMs);
        return times;
    }
};

TEST_F(MonitorSessionPollTest, PollsFollowTheConsoleCount)
{
    AddTerminal(7, "Press 7", kMac);
    StartListener();
    struct Case
    {
        uint32_t consoles;
        double minGapMs;
        double maxGapMs;
        // The terminal ends once it has answered this many polls.
        int polls;
    };
    // Upper bounds leave room for a loaded machine; the two periods stay apart.
    for (const Case& c : {Case{0, 1900, 4000, 4}, Case{1, 550, 1500, 6}})
    {
        monitor.consoleCount = [c] { return c.consoles; };
        SimScript script = Start(true);
        AnswerIdentity(script);
        script.push_back(Serve(std::to_string(WaitBoundMs(30000)) + " polls " + std::to_string(c.polls)));
        script.push_back(SimStep::Close());
        const SimTerminalResult result = Play(script).get();
        ASSERT_TRUE(result.ok) << result.error;
        const std::vector<double> polls = Polls(result);
        ASSERT_GE(polls.size(), static_cast<size_t>(c.polls)) << c.consoles;
        // The console count is first read (a shortened) 10 s into the session: judge the last gaps.
        SCOPED_TRACE(c.consoles);
        ExpectPollGaps(polls, polls.size() - 2, c.minGapMs, c.maxGapMs);
        ASSERT_TRUE(WaitFor([this] { return slots.CountBusy() == 0; }));
    }
}

TEST_F(MonitorSessionPollTest, AnswersInTimeOrMessagesOfItsOwnKeepATerminal)
{
    StartListener();
    struct Case
    {
        std::string serve;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"4500 silent", false},
        {"4500 silent every 150 1", true},
        {"4500 latency 100", true},
        {"4500 latency 800", false},
    };
    std::vector<SimTerminalSpec> terminals;
    for (const Case& c : cases)
    {
        SimScript script = Start(false);
        script.push_back(Serve(c.serve));
        script.push_back(c.kept ? SimStep::Close() : SimStep::Expect(SimStepKind::ExpectClose));
        terminals.push_back({script, ""});
    }
    const std::vector<SimTerminalResult> played = PlayAll(terminals).get();
    ASSERT_TRUE(WaitFor([this] { return slots.CountBusy() == 0; }));
    const std::map<std::string, int> results = ResultByPeer();
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const SimTerminalResult& result = played[i];
        ASSERT_TRUE(result.ok) << cases[i].serve << ": " << result.error;
        ASSERT_TRUE(results.count(result.source)) << cases[i].serve;
        // A kept terminal ends the session itself, which may reset the connection.
        if (!cases[i].kept)
        {
            EXPECT_EQ(results.at(result.source), -1) << cases[i].serve;
        }
        // A dropped terminal is closed soon after the first poll (2 s in) that it left unanswered.
        for (const SimStepResult& step : result.steps)
            if (step.name == "monitor")
            {
                const double servedMs = step.endMs - step.startMs;
                EXPECT_EQ(servedMs >= 4400, cases[i].kept) << cases[i].serve << ": " << servedMs;
            }
    }
}

TEST_F(MonitorSessionPollTest, AnAnswerWaitingInTheSocketAtTheDeadlineCountsWithoutItsWake)
{
    // The sessions' watch gives the wake for the key's answer and holds back every later one, as a
    // watch thread more than the deadline behind would: each poll's answer is only found when the
    // session looks at its socket as the deadline passes.
    std::atomic<int> socketWakes{0};
    std::atomic<int> withheld{0};
    CDescriptorWatch late([&](unsigned reason) {
        if (reason != CSessionWake::kReadable || socketWakes++ == 0) return false;
        ++withheld;
        return true;
    });
    monitor.watch = &late;
    StartListener();
    // Polls 2 s apart from 2 s in, and the next 2 s after an answer found at the deadline.
    SimScript script = Start(false);
    script.push_back(Serve("6500"));
    script.push_back(SimStep::Close());
    const SimTerminalResult result = Play(script).get();
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_TRUE(WaitFor([this] { return slots.CountBusy() == 0; }));
    EXPECT_GE(withheld.load(), 1);
    // Polled again after an answer found that way, and not closed 400 ms after the first poll.
    EXPECT_GE(Polls(result).size(), 2u);
    for (const SimStepResult& step : result.steps)
        if (step.name == "monitor")
        {
            EXPECT_GE(step.endMs - step.startMs, 6400);
        }
}

}  // namespace

namespace {

TEST_F(MonitorSessionPollTest, CommandsRunOnTheMasterOnlyAndAtEachChange)
{
    AddTerminal(7, "Press 7", kMac);
    std::atomic<bool> master{false};
    std::atomic<int> roleLooks{0};
    monitor.isMaster = [&] {
        ++roleLooks;
        return master.load();
    };
    std::mutex eventsMutex;
    std::vector<std::shared_ptr<CEvent>> events;
    monitor.watchTable = [&](const std::shared_ptr<CEvent>& event, const std::string& table) {
        std::lock_guard lock(eventsMutex);
        if (table == "TerminalCommands") events.push_back(event);
    };
    Exec("Insert into TerminalCommands (TermId, Cmd, Permission) values (7, 'restart', 256)");
    StartListener();
    SimScript script = Start(true);
    AnswerIdentity(script);
    script.push_back(Serve("4000"));
    script.push_back(SimStep::Close());
    auto played = Play(script);
    // The session has looked at its role at its start, then once round its loop past the point
    // where a master runs its commands.
    ASSERT_TRUE(WaitFor([&] { return roleLooks >= 3; }));
    EXPECT_EQ(Value("Select count(*) from TerminalCommands"), "1");
    master = true;
    ASSERT_TRUE(WaitFor([this] { return Value("Select count(*) from TerminalCommands") == "0"; }));
    Exec("Insert into TerminalCommands (TermId, Cmd, Permission) values (7, '/bin/touchcal', 2048)");
    {
        std::lock_guard lock(eventsMutex);
        for (const auto& event : events) event->Set();
    }
    const SimTerminalResult result = played.get();
    ASSERT_TRUE(result.ok) << result.error;
    std::vector<std::string> commands;
    double touchcalAt = 0;
    int pollsAfter = 0;
    for (const SimStepResult& step : result.steps)
    {
        if (step.name != "monitor-frame") continue;
        if (step.code == 9)
        {
            commands.emplace_back(step.payload.begin(), step.payload.end());
            touchcalAt = step.startMs;
        }
        else if (touchcalAt > 0 && (step.code == 1 || step.code == 10) && step.startMs - touchcalAt < 1800)
            ++pollsAfter;
    }
    EXPECT_EQ(commands, (std::vector<std::string>{"restart", "/bin/touchcal"}));
    // Three more polls at the short period follow a command.
    EXPECT_GE(pollsAfter, 2);
}

TEST_F(MonitorSessionPollTest, ACommandReachesItsTerminalWithoutOtherSessionsReadingTheQueue)
{
    // The sessions work on a connection of their own that keeps what it runs.
    CStatementLogDBThread db;
    db.SetDatabaseFile(folder.File("Corviskline.db"));
    ASSERT_TRUE(db.StartThread());
    constexpr const char* kOtherMac = "00:1a:2b:00:00:08";
    AddTerminal(7, "Press 7", kMac);
    AddTerminal(8, "Press 8", kOtherMac);
    std::mutex changedMutex;
    std::shared_ptr<CEvent> changed;
    CTerminalCommandNotices notices(db, [&](const std::shared_ptr<CEvent>& event, const std::string& table) {
        std::lock_guard lock(changedMutex);
        if (table == "TerminalCommands") changed = event;
    });
    UseDatabase(db, notices);
    StartListener();
    std::vector<SimTerminalSpec> terminals;
    for (const char* mac : {kMac, kOtherMac})
    {
        SimScript script = Start(true);
        AnswerIdentity(script);
        script.push_back(Serve("4000"));
        script.push_back(SimStep::Close());
        terminals.push_back({script, mac});
    }
    auto played = PlayAll(terminals);
    const auto readsOf = [&db](int64_t terminal, size_t from) {
        const std::string read = "Select * from TerminalCommands where TermId = " + std::to_string(terminal);
        const std::vector<std::string> statements = db.Statements();
        return std::count_if(statements.begin() + static_cast<std::ptrdiff_t>(std::min(from, statements.size())),
                             statements.end(),
                             [&](const std::string& sql) { return sql.find(read) != std::string::npos; });
    };
    // Each session looks at its queue once when it starts.
    ASSERT_TRUE(WaitFor([&] { return readsOf(7, 0) > 0 && readsOf(8, 0) > 0; }));
    const size_t before = db.Statements().size();
    CBrevaneQuery insert;
    insert.SetSql("Insert into TerminalCommands (TermId, Cmd, Permission) values (7, 'restart', 256)");
    ASSERT_EQ(insert.Execute(db), 0);
    {
        std::lock_guard lock(changedMutex);
        changed->Set();
    }
    const std::vector<SimTerminalResult> results = played.get();
    // The sessions use the connection until they end.
    ASSERT_TRUE(WaitFor([this] { return slots.CountBusy() == 0; }));
    std::vector<std::vector<std::string>> commands(results.size());
    for (size_t terminal = 0; terminal < results.size(); ++terminal)
    {
        ASSERT_TRUE(results[terminal].ok) << results[terminal].error;
        for (const SimStepResult& step : results[terminal].steps)
            if (step.name == "monitor-frame" && step.code == 9)
                commands[terminal].emplace_back(step.payload.begin(), step.payload.end());
    }
    EXPECT_EQ(commands, (std::vector<std::vector<std::string>>{{"restart"}, {}}));
    EXPECT_EQ(readsOf(7, before), 1);
    EXPECT_EQ(readsOf(8, before), 0);
    db.Stop(0);
}

TEST_F(MonitorSessionPollTest, ASessionHoldsItsSocketAndNoOtherDescriptor)
{
    CStatementLogDBThread db;
    db.SetDatabaseFile(folder.File("Corviskline.db"));
    ASSERT_TRUE(db.StartThread());
    CTerminalCommandNotices notices(db, {});
    UseDatabase(db, notices);
    StartListener();
    // The database's own files (readers open theirs as reads come) are not the sessions'.
    const auto descriptors = [database = folder.File("Corviskline.db")] {
        std::error_code error;
        return std::count_if(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{},
                             [&](const std::filesystem::directory_entry& fd) {
                                 return !std::filesystem::read_symlink(fd.path(), error).string().starts_with(database);
                             });
    };
    constexpr int kTerminals = 8;
    const std::vector<SimTerminalSpec> terminals = KnownTerminals(kTerminals, 100, "00:1a:2b:00:01:%02x", "4000");
    const auto held = descriptors();
    auto played = PlayAll(terminals);
    // Every session has reached the database and its commands: whatever it holds, it holds now.
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<std::string> statements = db.Statements();
        return std::count_if(statements.begin(), statements.end(), [](const std::string& sql) {
                   return sql.find("Select * from TerminalCommands where TermId") != std::string::npos;
               }) >= kTerminals;
    }));
    ASSERT_EQ(slots.CountBusy(), kTerminals);
    // Each terminal's end and its session's socket; the simulator's epoll set, the sessions' shared
    // one and its stop, once for all.
    EXPECT_LE(descriptors() - held, 2 * kTerminals + 3);
    for (const SimTerminalResult& result : played.get()) EXPECT_TRUE(result.ok) << result.error;
    ASSERT_TRUE(WaitFor([this] { return slots.CountBusy() == 0; }));
    db.Stop(0);
}

}  // namespace

namespace {

TEST_F(MonitorSessionPollTest, SessionsThatStartTogetherRefreshTheirStatisticsApart)
{
    CStatementLogDBThread db;
    db.SetDatabaseFile(folder.File("Corviskline.db"));
    ASSERT_TRUE(db.StartThread());
    CTerminalCommandNotices notices(db, {});
    UseDatabase(db, notices);
    monitor.consoleCount = [] { return 1u; };
    StartListener();
    // A statistics period of 6 s and polls every 600 ms: each session's first refresh comes 6 to
    // 12 s in, and at most one poll after it is due.
    constexpr int kTerminals = 8;
    constexpr double kPeriodMs = 30000.0 / kDivisor;
    const std::vector<SimTerminalSpec> terminals = KnownTerminals(kTerminals, 200, "00:1a:2b:00:02:%02x", "13500");
    for (const SimTerminalResult& result : PlayAll(terminals).get()) ASSERT_TRUE(result.ok) << result.error;
    ASSERT_TRUE(WaitFor([this] { return slots.CountBusy() == 0; }));
    // Every statistics write reads the terminal's row first; those of the session's start come
    // within its first seconds, the refresh a period later.
    const auto timed = db.TimedStatements();
    std::vector<double> refreshes;
    for (const SimTerminalSpec& terminal : terminals)
    {
        const std::string read = "Select * from TerminalStats where Mac = '" + terminal.mac + "'";
        std::optional<std::chrono::steady_clock::time_point> first;
        for (const auto& [at, sql] : timed)
        {
            if (sql.find(read) == std::string::npos) continue;
            if (!first) first = at;
            if (std::chrono::duration<double, std::milli>(at - *first).count() < kPeriodMs / 2) continue;
            refreshes.push_back(std::chrono::duration<double, std::milli>(at.time_since_epoch()).count());
            break;
        }
    }
    ASSERT_EQ(refreshes.size(), static_cast<size_t>(kTerminals));
    // In step, they would all fall within a poll or two of each other.
    const auto [earliest, latest] = std::minmax_element(refreshes.begin(), refreshes.end());
    EXPECT_GE(*latest - *earliest, kPeriodMs / 2);
    db.Stop(0);
}

}  // namespace
