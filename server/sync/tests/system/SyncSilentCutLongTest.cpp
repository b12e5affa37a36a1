// A partner link that goes silent (nothing passes, nothing is reset) for longer than the link's
// 120-s dead time: both servers give the link up, and the restore heals it as after a cut by reset.
#include "RelayGroup.h"

#include <iostream>

namespace {

using namespace std::chrono_literals;

TEST_F(RelayGroup, ASilentCutLongerThanTheDeadTimeElectsAgainAndKeepsTheSlavesRows)
{
    ASSERT_NO_FATAL_FAILURE(StartRelayedGroup(2));
    CBrevaneNode &master = Node(0), &slave = Node(1);

    const auto stalled = Clock::now();
    relay->Stall();
    // Nothing is heard for the dead time: the slave's master link ends and it is master alone.
    ASSERT_TRUE(WaitFor([&] { return slave.Property("SyncMode") == "Master"; }, 200s)) << slave.LogTail();
    const auto silent = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - stalled);
    EXPECT_GE(silent, 115s) << "not before the dead time";
    std::cout << "silence until the slave gave up its master: " << silent.count() << " s\n";
    WriteOnBothSidesAndRestore(master, slave, 200s);
}

// Cut past the dead time with conflicting writes on both sides: after the heal the slave's replay
// is not held up by the write its master refuses, and that write is reported.
TEST_F(RelayGroup, AfterALongCutAKeptWriteTheMasterRefusesDoesNotHoldUpTheReplay)
{
    ASSERT_NO_FATAL_FAILURE(StartRelayedGroup(2));
    CBrevaneNode &master = Node(0), &slave = Node(1);
    ASSERT_EQ(master.Sql("insert into Users (UserId, Attribute, Value) values (40, 'Doomed', 'x')"), 0);
    ASSERT_TRUE(WaitFor([&] { return slave.Value("select count(*) from Users where UserId = 40") == "1"; }, 10s));
    relay->Stall();
    ASSERT_TRUE(WaitFor([&] { return slave.Property("SyncMode") == "Master"; }, 200s)) << slave.LogTail();
    ASSERT_TRUE(WaitFor([&] { return master.Property("SyncState") != "Synchronized"; }, 60s)) << master.LogTail();
    ASSERT_NO_FATAL_FAILURE(WriteApartWithAConflict(master, slave));
    relay->Restore();
    ExpectTheRefusedWriteReportedAndTheRestReplayed(master, slave, 200s);
}

}  // namespace
