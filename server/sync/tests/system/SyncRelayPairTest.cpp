// Two real servers whose partner link runs through the relay, which delays it, cuts it by a reset
// and restores it.
#include "RelayGroup.h"

#include <signal.h>

namespace {

using namespace std::chrono_literals;

class SyncThroughRelay : public RelayGroup
{
protected:
    void SetUp() override { StartRelayedGroup(2); }
    CBrevaneNode& Master() { return Node(0); }
    CBrevaneNode& Slave() { return Node(1); }
};

TEST_F(SyncThroughRelay, ACutByResetElectsAgainAndTheSlavesCutTimeRowsAreKeptAndWrittenOnTheMaster)
{
    relay->Cut();
    // Its master link gone, the slave is a master of its own; both take writes.
    ASSERT_TRUE(WaitFor([&] { return Slave().Property("SyncMode") == "Master"; }, 30s)) << Slave().LogTail();
    WriteOnBothSidesAndRestore(Master(), Slave(), 60s);
}

TEST_F(SyncThroughRelay, ThreeSecondsEachWayStillCompletesForwardedWritesWithoutEndingTheSession)
{
    const auto stateEvents = [](CBrevaneNode& node) { return CountEvents(node, "Parameter = 'Synchronization'"); };
    const int masterEvents = stateEvents(Master()), slaveEvents = stateEvents(Slave());
    ASSERT_GE(masterEvents, 0);
    relay->SetDelay(NodeAddress(0), NodeAddress(1), 3s);
    relay->SetDelay(NodeAddress(1), NodeAddress(0), 3s);

    // A write on the slave runs on the master (3 s there, 3 s back) and returns its outcome.
    const auto asked = Clock::now();
    ASSERT_EQ(Slave().Sql(Insert(4, "forwarded slowly")), 0);
    EXPECT_GE(Clock::now() - asked, 6s) << "the write went through the delayed link";
    EXPECT_EQ(Master().Value("select Value from Users where UserId = 4"), "forwarded slowly");
    ASSERT_EQ(Master().Sql(Insert(5, "replicated slowly")), 0);
    EXPECT_TRUE(WaitFor([&] { return Marks(Slave()) == "4 5 "; }, 30s)) << Marks(Slave());
    EXPECT_EQ(Marks(Master()), "4 5 ");
    EXPECT_EQ(Dump(Slave()), Dump(Master()));

    // No session ended: neither server's state changed.
    EXPECT_EQ(Slave().Property("SyncState"), "Synchronized");
    EXPECT_EQ(Master().Property("SyncState"), "Synchronized");
    EXPECT_EQ(stateEvents(Master()), masterEvents);
    EXPECT_EQ(stateEvents(Slave()), slaveEvents);
}

// Writes the master acknowledged that never reached its slave (the link stalled, then cut) are
// kept on the master's disk: killed and restarted, it gives way to its former slave and replays
// them there, each once.
TEST_F(SyncThroughRelay, WritesAKilledMasterAcknowledgedButNeverSentReachItsSuccessorAfterItsRestart)
{
    relay->Stall();
    ASSERT_EQ(Master().Sql(Insert(7, "acknowledged, not sent")), 0);
    ASSERT_EQ(Master().Sql("update Users set Value = Value || '+' where UserId = 7"), 0);
    relay->Cut();
    ASSERT_TRUE(WaitFor([&] { return Slave().Property("SyncMode") == "Master"; }, 30s)) << Slave().LogTail();
    ASSERT_EQ(Slave().Sql(Insert(9, "on the new master")), 0);
    Master().Process().Signal(SIGKILL);
    EXPECT_EQ(Master().Process().Wait(10s), std::nullopt);
    relay->Restore();

    ASSERT_TRUE(Master().Start());
    ASSERT_TRUE(WaitForRole(Master(), "Slave", "Synchronized")) << Master().LogTail();
    const auto replayed = [&](CBrevaneNode& node) {
        return Marks(node) == "7 9 " && node.Value("select Value from Users where UserId = 7") == "acknowledged, not sent+";
    };
    EXPECT_TRUE(WaitFor([&] { return replayed(Master()) && replayed(Slave()); }, 30s))
        << Marks(Master()) << "/" << Marks(Slave()) << "\n" << Master().LogTail();
    EXPECT_TRUE(WaitFor([&] { return Dump(Slave()) == Dump(Master()); }, 10s));
}

// Of the writes a killed master journalled, only those its slave lacked are replayed, each once
// and after the new master's own: the first two reached the slave before the link stalled. A
// second restart replays nothing.
TEST_F(SyncThroughRelay, AKilledMasterReplaysOnlyTheJournalledWritesItsSuccessorLacksEachOnce)
{
    const auto value = [](CBrevaneNode& node) { return node.Value("select Value from Users where UserId = 7"); };
    const auto failedReplays = [](CBrevaneNode& node) { return CountEvents(node, "Parameter = 'SyncReplay'"); };
    ASSERT_EQ(Master().Sql(Insert(7, "a")), 0);
    ASSERT_EQ(Master().Sql("update Users set Value = Value || '1' where UserId = 7"), 0);
    ASSERT_TRUE(WaitFor([&] { return value(Slave()) == "a1"; }, 10s)) << value(Slave());

    relay->Stall();
    ASSERT_EQ(Master().Sql("update Users set Value = Value || '2' where UserId = 7"), 0);
    ASSERT_EQ(Master().Sql(Insert(8, "journalled")), 0);
    relay->Cut();
    ASSERT_TRUE(WaitFor([&] { return Slave().Property("SyncMode") == "Master"; }, 30s)) << Slave().LogTail();
    ASSERT_EQ(Slave().Sql("update Users set Value = Value || '#' where UserId = 7"), 0);
    ASSERT_EQ(value(Slave()), "a1#") << "the stalled writes reached the slave";
    ASSERT_EQ(Marks(Slave()), "7 ");
    Master().Process().Signal(SIGKILL);
    EXPECT_EQ(Master().Process().Wait(10s), std::nullopt);
    relay->Restore();

    ASSERT_TRUE(Master().Start());
    ASSERT_TRUE(WaitForRole(Master(), "Slave", "Synchronized")) << Master().LogTail();
    const auto replayed = [&](CBrevaneNode& node) { return Marks(node) == "7 8 " && value(node) == "a1#2"; };
    ASSERT_TRUE(WaitFor([&] { return replayed(Master()) && replayed(Slave()); }, 30s))
        << Marks(Master()) << value(Master()) << "/" << Marks(Slave()) << value(Slave()) << "\n" << Master().LogTail();
    EXPECT_TRUE(WaitFor([&] { return Dump(Slave()) == Dump(Master()); }, 10s));
    EXPECT_EQ(failedReplays(Master()), 0);

    ASSERT_EQ(Master().Stop(), std::optional<int>(0));
    ASSERT_TRUE(Master().Start());
    ASSERT_TRUE(WaitForRole(Master(), "Slave", "Synchronized")) << Master().LogTail();
    ASSERT_EQ(Slave().Sql("update Users set Value = Value || '$' where UserId = 7"), 0);
    EXPECT_TRUE(WaitFor([&] { return value(Master()) == "a1#2$"; }, 10s)) << value(Master());
    EXPECT_EQ(value(Slave()), "a1#2$");
    EXPECT_EQ(Marks(Master()), "7 8 ");
    EXPECT_EQ(failedReplays(Master()), 0);
}

// Statement text reaches the master as the console wrote it, separators and quotes inside
// values included.
TEST_F(SyncThroughRelay, AForwardedWriteKeepsSemicolonsAndQuotesInsideItsValues)
{
    const std::string value = "a;b 'c' ; \"d\";";
    std::string quoted;
    for (const char c : value) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    ASSERT_EQ(Slave().Sql(Insert(6, quoted)), 0) << Master().LogTail();
    ASSERT_EQ(Slave().Sql("update Users set Attribute = 'Mark;ed' where Value = '" + quoted + "'"), 0);
    EXPECT_EQ(Master().Rows("select Attribute, Value from Users where UserId = 6"),
              std::vector<std::string>{"Mark;ed|" + value});
    EXPECT_TRUE(WaitFor([&] { return Slave().Rows("select Attribute, Value from Users where UserId = 6") ==
                                     std::vector<std::string>{"Mark;ed|" + value}; },
                        10s))
        << Slave().Rows("select Attribute, Value from Users where UserId = 6").front();
    EXPECT_EQ(Dump(Slave()), Dump(Master()));
}

}  // namespace
