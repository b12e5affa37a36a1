#include "ConfigDatabase.h"
#include "MonitorSessionFixture.h"
#include "MonitorWriteQueue.h"
#include "RuntimeTableWriters.h"
#include "BrevaneWindow.h"
#include "SimCodec.h"
#include "SimScript.h"
#include "testing/TestTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using namespace monitor_tests;
using namespace std::chrono_literals;

// No pass starts by the clock within a test.
constexpr std::chrono::hours kNever{1};

// Counts the change notifications posted to the server core's queue, as the core would take them.
class MonitorWriteQueueTest : public ConfigDatabase
{
protected:
    void SetUp() override
    {
        ConfigDatabase::SetUp();
        core = CMessageQueue::Create([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
        ASSERT_TRUE(core);
        SetBrevaneWindow(core);
    }
    void TearDown() override
    {
        SetBrevaneWindow(nullptr);
        core->Close();
        ConfigDatabase::TearDown();
    }
    int Notifications()
    {
        int count = 0;
        for (MSG msg; core->PeekMessage(msg);) count += msg.message == WM_DATABASE_CHANGED ? 1 : 0;
        return count;
    }
    static CMonitorWriteQueue::Write Property(int64_t terminalId, const std::string& value)
    {
        return [terminalId, value](CDBThread& db) { SetTerminalProperty(db, terminalId, "CPULOAD", value); };
    }

    std::shared_ptr<CMessageQueue> core;
};

TEST_F(MonitorWriteQueueTest, SessionsWritesRunInTheirOrderAHundredSessionsARequestWithOneNotificationEach)
{
    constexpr int kSessions = 250;
    Notifications();
    uint64_t requests = 0;
    {
        CMonitorWriteQueue queue(config, kNever);
        std::vector<std::thread> writers;
        for (int thread = 0; thread < 5; ++thread)
            writers.emplace_back([&queue, thread] {
                for (int i = thread; i < kSessions; i += 5) {
                    const CMonitorWriteQueue::Session session = queue.NewSession();
                    for (const char* value : {"1.00", "2.00", "3.00"}) queue.Queue(session, Property(i + 1, value));
                }
            });
        for (std::thread& writer : writers) writer.join();
        EXPECT_EQ(Value("Select count(*) from TerminalProperties"), "0");
        // Leaving, the queue writes what it holds.
        requests = queue.Requests();
    }
    EXPECT_EQ(requests, 0u);
    EXPECT_EQ(Value("Select count(*) || ' ' || min(Value) || ' ' || max(Value) from TerminalProperties"),
              std::to_string(kSessions) + " 3.00 3.00");
    EXPECT_EQ(Notifications(), 3);
    // The change rows come in bounded batches.
    std::vector<std::string> changes;
    for (std::vector<std::string> batch = Changes(); !batch.empty(); batch = Changes())
        changes.insert(changes.end(), batch.begin(), batch.end());
    EXPECT_EQ(std::ranges::count(changes, "TerminalProperties insert"), kSessions);
    EXPECT_EQ(std::ranges::count(changes, "TerminalProperties update"), 2 * kSessions);
}

TEST_F(MonitorWriteQueueTest, ANewRowStartsThePassAtOnceAndFlushWritesWhatASessionHolds)
{
    CMonitorWriteQueue queue(config, kNever);
    const CMonitorWriteQueue::Session first = queue.NewSession();
    const CMonitorWriteQueue::Session second = queue.NewSession();
    queue.Queue(first, Property(1, "1.00"), true);
    const auto end = std::chrono::steady_clock::now() + WaitBound(10s);
    while (Value("Select Value from TerminalProperties") != "1.00" && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(Value("Select Value from TerminalProperties"), "1.00");
    EXPECT_EQ(queue.Requests(), 1u);

    queue.Queue(first, Property(1, "2.00"));
    queue.Queue(second, Property(2, "5.00"));
    queue.Queue(second, Property(2, "6.00"));
    queue.Flush(second);
    EXPECT_EQ(Value("Select group_concat(TerminalId || '=' || Value) from TerminalProperties order by TerminalId"),
              "1=1.00,2=6.00");
    queue.Flush(second);
    EXPECT_EQ(queue.Requests(), 2u);
    queue.Flush(first);
    EXPECT_EQ(Value("Select Value from TerminalProperties where TerminalId = 1"), "2.00");
}

// The same terminal's session written at once and through the queue.
class MonitorWriteQueueSession : public MonitorSessionTest
{
protected:
    struct Written
    {
        std::vector<std::string> rows;
        std::vector<std::string> changes;
    };

    Written PlaySession()
    {
        const SlotPtr other = slots.Acquire();
        slots.SetIdentity(other, kMac, 7, "Press 7");
        SimScript script = Opening();
        const SimScript served = ParseSimScript(
            "monitor 1500 answer 7=127.0.0.9 answer 6=v03.10 answer 4=T-400 answer 3=rom answer 8=127.0.0.1 "
            "answer 16=press-7 answer 14=UPTIME=10.00;IDLETIME=5.00");
        script.push_back(served.at(0));
        script.push_back(SimStep::Close());
        const SimTerminalResult result = Play(script).get();
        EXPECT_TRUE(result.ok) << result.error;
        EXPECT_TRUE(WaitFor([this] { return slots.CountBusy() == 1; }));
        slots.Release(other);

        Written written;
        for (const char* sql :
             {"Select 'stats ' || Mac || IPAddress || FirmwareVersion || HardwareModel || BootromVersion || Hostname "
              "from TerminalStats",
              "Select 'connection ' || Mac || BrevaneIp || TerminalId || TerminalIp || State || TerminalType "
              "from MonitorConnections",
              "Select 'property ' || TerminalId || Property || '=' || Value from TerminalProperties"}) {
            const CDataTable rows = Select(sql);
            for (int64_t row = 0; row < rows.GetRowCount(); ++row) written.rows.push_back(rows.GetStringAt(row, 0));
        }
        CDataTable records;
        config.GetTriggerData(records);
        for (int64_t row = 0; row < records.GetRowCount(); ++row) {
            const std::string table = records.GetString(row, "table");
            if (table != "TerminalStats" && table != "MonitorConnections" && table != "TerminalProperties") continue;
            std::string change = table + " " + records.GetString(row, "operation") + " " +
                                 records.GetString(row, "user") + " " + records.GetString(row, "global");
            for (int i = 0; i < 4; ++i)
                change += " " + records.GetString(row, "DataColumnName_" + std::to_string(i)) + "=" +
                          records.GetString(row, "DataColumnValue_" + std::to_string(i));
            written.changes.push_back(change);
        }
        // Other tables' writes run at once either way and may interleave differently.
        std::ranges::sort(written.rows);
        std::ranges::sort(written.changes);
        Exec("Delete from TerminalStats");
        Exec("Delete from MonitorConnections");
        Exec("Delete from TerminalProperties");
        Changes();
        return written;
    }
};

TEST_F(MonitorWriteQueueSession, BatchedWritesGiveTheRowsAndChangeRowsOfDirectOnes)
{
    AddTerminal(7, "Press 7", kMac);
    StartListener();
    Changes();
    const Written direct = PlaySession();
    for (const std::string& row : std::vector<std::string>{"property 7TERMSTATS=UPTIME=10.00;IDLETIME=5.00",
                                                           "stats " + std::string(kMac) + "127.0.0.9v03.10T-400rompress-7"})
        EXPECT_NE(std::ranges::find(direct.rows, row), direct.rows.end()) << row;
    for (const char* change : {"MonitorConnections update", "TerminalProperties insert", "TerminalStats insert"})
        EXPECT_TRUE(std::ranges::any_of(direct.changes, [&](const std::string& c) { return c.starts_with(change); }))
            << change;

    CMonitorWriteQueue queue(config);
    monitor.writes = &queue;
    const Written batched = PlaySession();
    EXPECT_EQ(batched.rows, direct.rows);
    EXPECT_EQ(batched.changes, direct.changes);
    EXPECT_GT(queue.Requests(), 0u);
    monitor.writes = nullptr;
}

}  // namespace
