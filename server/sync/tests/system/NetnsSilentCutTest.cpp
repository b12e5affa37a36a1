// Two real servers in network namespaces of their own, cut apart silently (their packets vanish)
// for longer than the link's dead-peer limit, written on both sides, then joined again.
#include "NetnsGroupFixture.h"

#include <iostream>

namespace {

using namespace std::chrono_literals;

class NetnsPair : public NetnsGroupFixture
{
protected:
    void SetUp() override { MakeNetnsNodes(2); }
};

TEST_F(NetnsPair, ASilentCutPastTheDeadLinkLimitEndsInOneMasterAndKeepsTheOtherSidesRows)
{
    CBrevaneNode& older = Node(0);
    CBrevaneNode& younger = Node(1);
    ASSERT_TRUE(StartGroup());
    ASSERT_EQ(younger.Sql("insert into Users (UserId, Attribute, Value) values (1, 'Before', 'both')"), 0);
    ASSERT_TRUE(WaitFor([&] { return younger.Value("select count(*) from Users where UserId = 1") == "1"; }, 10s));

    ASSERT_TRUE(lab->Cut(1));
    const auto cut = Clock::now();
    // No reset and no error reaches either side: only the silence ends the link, after two minutes.
    // (A link that keeps trying to connect still names its peer in "SyncPeers".)
    const auto alone = [](CBrevaneNode& node) {
        return node.Property("SyncMode") == "Master" && node.Property("SyncState") != "Synchronized";
    };
    ASSERT_TRUE(WaitFor([&] { return alone(older) && alone(younger); }, 240s))
        << older.Property("SyncState") << " / " << younger.Property("SyncMode") << "\n" << older.LogTail() << "\n"
        << younger.LogTail();
    const auto deadAfter = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - cut);
    EXPECT_GE(deadAfter, 110s);

    ASSERT_EQ(older.Sql("insert into Users (UserId, Attribute, Value) values (10, 'During', 'older')"), 0);
    ASSERT_EQ(younger.Sql("insert into Users (UserId, Attribute, Value) values (20, 'During', 'younger')"), 0);
    ASSERT_EQ(younger.Sql("update Users set Value = 'younger' where UserId = 1"), 0);

    ASSERT_TRUE(lab->Restore(1));
    const auto restored = Clock::now();
    ASSERT_TRUE(WaitFor([&] {
        return older.Property("SyncMode") == "Master" && older.Property("SyncState") == "Synchronized" &&
               younger.Property("SyncMode") == "Slave" && younger.Property("SyncState") == "Synchronized";
    }, 240s)) << older.LogTail() << "\n" << younger.LogTail();
    const auto elected = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - restored);
    std::cout << "link dead after " << deadAfter.count() << " s; master again " << elected.count()
              << " ms after the restore\n";
    RecordProperty("restore_to_master_ms", std::to_string(elected.count()));

    // Every row of the cut is on both: the master's, and the slave's own writes, written again on
    // the master after the slave took its copy. The slave's database of the cut is kept in the
    // copy its event row names.
    const std::vector<std::string> kept = {"1|younger", "10|older", "20|younger"};
    EXPECT_TRUE(WaitFor([&] { return older.Rows("select UserId, Value from Users order by UserId") == kept; }, 10s));
    EXPECT_TRUE(WaitFor([&] { return younger.Rows("select UserId, Value from Users order by UserId") == kept; }, 10s));
    EXPECT_EQ(Dump(younger), Dump(older));
    const std::string copy = KeptCopy(younger);
    ASSERT_FALSE(copy.empty()) << "no event row names a kept copy";
    EXPECT_EQ(InCopy(copy, "select group_concat(UserId || '|' || Value, ',') from (select * from Users order by UserId)"),
              "1|younger,20|younger");
    EXPECT_EQ(KeptCopy(older), "");

    // The joined pair works as one again: a write on the slave runs on the master and comes back.
    ASSERT_EQ(younger.Sql("insert into Users (UserId, Attribute, Value) values (30, 'After', 'both')"), 0);
    EXPECT_EQ(older.Value("select Value from Users where UserId = 30"), "both");
    EXPECT_TRUE(WaitFor([&] { return younger.Value("select Value from Users where UserId = 30") == "both"; }, 10s));
}

}  // namespace
