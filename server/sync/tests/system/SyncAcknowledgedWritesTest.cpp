#include "AcknowledgedWrites.h"

namespace {

using namespace std::chrono_literals;

class SyncAcknowledgedWrites : public AcknowledgedWrites
{
protected:
    void SetUp() override { StartGroup(2); }
};

// A slave restarting while its master writes: the master's changes made while the slave copies
// it reach the slave once its copy is installed; the slave's own consoles' writes during the copy
// wait for the master.
TEST_F(SyncAcknowledgedWrites, ASlaveRestartingWhileTheMasterWritesMissesNothing)
{
    StartWriter("master", 0, false);
    StartWriter("master list", 0, true);
    ASSERT_TRUE(EveryWriterAcknowledged());
    ASSERT_EQ(Node(1).Stop(), std::optional<int>(0));
    // The master writes on while the slave is away.
    ASSERT_TRUE(EveryWriterAcknowledged(AcknowledgedCounts()));
    ASSERT_TRUE(Node(1).Start());
    // Once it has given way (its copy may still be under way) its consoles' writes go to the master.
    ASSERT_TRUE(WaitFor([&] { return Node(1).Property("SyncMode") == "Slave"; }, 30s)) << Node(1).LogTail();
    StartWriter("slave", 1, false);
    StartWriter("slave list", 1, true);
    ASSERT_TRUE(WaitForRole(Node(1), "Slave", "Synchronized")) << Node(1).LogTail();
    // Every writer, the slave's too, has a write acknowledged after the copy.
    EXPECT_TRUE(EveryWriterAcknowledged(AcknowledgedCounts())) << Node(1).LogTail();
    StopWriters();

    ExpectEveryAcknowledgedWriteEverywhere();
}

// The master killed while consoles write on both servers, twice: the slave carries on as master,
// and every write the killed master acknowledged before it died (kept in its journal on disk), or
// after its restart before it gave way, reaches the new master once, when it returns as its slave.
TEST_F(SyncAcknowledgedWrites, AKilledMasterLosesNoWriteItAcknowledged)
{
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(KillTheMasterDuringWrites(round));
    }
}

}  // namespace
