// A pair and a trio under consoles writing on every server while the master is killed five times
// in a row, and while a slave is stopped and continued: after each, every acknowledged write is
// on every server once, the tables are equal and no server ended on its own.
#include "AcknowledgedWrites.h"

namespace {

using namespace std::chrono_literals;

class SyncKillRounds : public AcknowledgedWrites, public ::testing::WithParamInterface<size_t>
{
};

TEST_P(SyncKillRounds, TheMasterKilledFiveTimesLosesNoAcknowledgedWrite)
{
    ASSERT_NO_FATAL_FAILURE(StartGroup(GetParam()));
    for (int round = 1; round <= 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(KillTheMasterDuringWrites(round));
    }
}

TEST_P(SyncKillRounds, ASlaveStoppedAndContinuedDuringWritesCatchesUpWithEveryWrite)
{
    ASSERT_NO_FATAL_FAILURE(StartGroup(GetParam()));
    for (size_t i = 0; i < nodes.size(); ++i) {
        StartWriter(Node(i).Address(), i, false);
        StartWriter(Node(i).Address() + " list", i, true);
    }
    ASSERT_TRUE(EveryWriterAcknowledged());
    CBrevaneNode& slave = Node(nodes.size() - 1);
    slave.Process().Signal(SIGSTOP);
    std::this_thread::sleep_for(15s);
    slave.Process().Signal(SIGCONT);
    ASSERT_TRUE(WaitForRole(slave, "Slave", "Synchronized")) << slave.LogTail();
    ASSERT_TRUE(WaitForRole(Node(0), "Master", "Synchronized")) << Node(0).LogTail();
    std::this_thread::sleep_for(1s);
    StopWriters();

    ExpectNoAbort();
    ExpectEveryAcknowledgedWriteEverywhere();
}

INSTANTIATE_TEST_SUITE_P(PairAndTrio, SyncKillRounds, ::testing::Values(size_t{2}, size_t{3}),
                         [](const ::testing::TestParamInfo<size_t>& info) { return info.param == 2 ? "Pair" : "Trio"; });

}  // namespace
