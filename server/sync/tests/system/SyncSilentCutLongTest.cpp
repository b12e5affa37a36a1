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

// The same texts written again and again through SqlQuery (kept prepared between calls) before a
// long cut and on both sides of it: after the heal every acknowledged write is on both servers,
// once, the slave's too, which it kept while it was master alone and replayed onto its master.
TEST_F(RelayGroup, WritesOfOneTextSentAgainAroundACutAreAllKept)
{
    ASSERT_NO_FATAL_FAILURE(StartRelayedGroup(2));
    CBrevaneNode &master = Node(0), &slave = Node(1);
    const auto insert = [](const std::string& kind) {
        return "insert into ScheduledEvents (ObjectType, ObjectId, EventType, SqlQuery) values ('" + kind +
               "', 1, 'x', 'select 1')";
    };
    const auto count = [](CBrevaneNode& node, const std::string& kind) {
        return node.Value("select count(*) from ScheduledEvents where ObjectType = '" + kind + "'");
    };
    for (int run = 0; run < 3; ++run) ASSERT_EQ(master.Sql(insert("again before")), 0);
    ASSERT_TRUE(WaitFor([&] { return count(slave, "again before") == "3"; }, 10s)) << count(slave, "again before");
    relay->Stall();
    ASSERT_TRUE(WaitFor([&] { return slave.Property("SyncMode") == "Master"; }, 200s)) << slave.LogTail();
    for (int run = 0; run < 3; ++run) {
        ASSERT_EQ(master.Sql(insert("again on the master")), 0);
        ASSERT_EQ(slave.Sql(insert("again on the slave")), 0);
    }
    relay->Restore();
    ASSERT_TRUE(WaitFor([&] {
        return slave.Property("SyncMode") == "Slave" && slave.Property("SyncState") == "Synchronized" &&
               master.Property("SyncState") == "Synchronized";
    }, 200s)) << slave.LogTail();
    for (const char* kind : {"again before", "again on the master", "again on the slave"})
        for (CBrevaneNode* node : {&master, &slave})
            EXPECT_TRUE(WaitFor([&] { return count(*node, kind) == "3"; }, 10s))
                << kind << " on " << node->Address() << ": " << count(*node, kind);
    const std::string rows = "select id, ObjectType from ScheduledEvents order by id";
    EXPECT_TRUE(WaitFor([&] { return slave.Rows(rows) == master.Rows(rows); }, 10s));
}

}  // namespace
