// Three real servers whose partner links run through the relay: one is cut off from the other
// two, which go on between them, and the heal brings all three back to the oldest with every
// write of both sides.
#include "RelayGroup.h"

namespace {

using namespace std::chrono_literals;

TEST_F(RelayGroup, APartitionOfOneFromTwoElectsAmongTheTwoAndTheHealBringsAllToTheOldest)
{
    ASSERT_NO_FATAL_FAILURE(StartRelayedGroup(3));
    CBrevaneNode &a = Node(0), &b = Node(1), &c = Node(2);

    relay->Partition({a.Address()});
    // B and C elect between them: the older, B, is their master.
    ASSERT_TRUE(WaitForRole(b, "Master", "Synchronized", 60s)) << b.LogTail();
    ASSERT_TRUE(WaitForRole(c, "Slave", "Synchronized", 60s)) << c.LogTail();
    ASSERT_EQ(a.Sql(Insert(1, "A during the cut")), 0);
    ASSERT_EQ(b.Sql(Insert(2, "B during the cut")), 0);
    ASSERT_EQ(c.Sql(Insert(3, "C during the cut")), 0);
    // Read right after the cut, C's status may still be the one it had with A: its write then ran
    // on C, as a master for the moment, and reaches B replayed.
    EXPECT_TRUE(WaitFor([&] { return Marks(b) == "2 3 "; }, 20s)) << "C's write reaches B: " << Marks(b);
    EXPECT_TRUE(WaitFor([&] { return Marks(c) == "2 3 "; }, 20s)) << Marks(c);

    relay->Restore();
    ASSERT_TRUE(WaitForRole(a, "Master", "Synchronized", 60s)) << a.LogTail();
    for (CBrevaneNode* node : {&b, &c}) {
        SCOPED_TRACE(node->Address());
        ASSERT_TRUE(WaitForRole(*node, "Slave", "Synchronized", 60s)) << node->LogTail();
        // What B acknowledged as their master (C's write ran there) is written again on A.
        EXPECT_TRUE(WaitFor([&] { return Marks(*node) == "1 2 3 " && Marks(a) == "1 2 3 "; }, 30s)) << Marks(*node);
        EXPECT_TRUE(WaitFor([&] { return Dump(*node) == Dump(a); }, 10s));
    }
    EXPECT_TRUE(KeptWithItsEvent(b, "B during the cut"));
    EXPECT_TRUE(KeptWithItsEvent(c, "C during the cut"));

    ASSERT_EQ(c.Sql(Insert(4, "C after the heal")), 0);
    for (CBrevaneNode* node : {&a, &b, &c})
        EXPECT_TRUE(WaitFor([&] { return Marks(*node) == "1 2 3 4 "; }, 20s)) << node->Address() << ": " << Marks(*node);
}

}  // namespace
