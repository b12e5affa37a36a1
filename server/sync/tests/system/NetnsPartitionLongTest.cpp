// Three real servers in network namespaces of their own: the oldest is cut off silently from the
// other two for longer than the dead-peer limit, each side goes on alone, then the network heals.
#include "NetnsGroupFixture.h"

#include <iostream>

namespace {

using namespace std::chrono_literals;

class NetnsTrio : public NetnsGroupFixture
{
protected:
    void SetUp() override { MakeNetnsNodes(3); }

    std::vector<std::string> UsersOf(size_t index) { return Node(index).Rows("select UserId, Value from Users order by UserId"); }
    // Each server's mode, state and partners, for failure messages.
    std::string Roles()
    {
        std::string text;
        for (size_t i = 0; i < nodes.size(); ++i)
            text += Node(i).Address() + ": " + Node(i).Property("SyncMode") + ", " + Node(i).Property("SyncState") + ", " +
                    PeersOf(i) + "\n";
        return text;
    }
    // The server's "SyncPeers", partners in address order.
    std::string PeersOf(size_t index)
    {
        std::string joined;
        for (const std::string& peer : Peers(Node(index))) joined += (joined.empty() ? "" : ";") + peer;
        return joined;
    }
};

TEST_F(NetnsTrio, APartitionedMinorityAndMajorityEachGoOnAndTheHealedGroupFollowsTheOldest)
{
    CBrevaneNode& a = Node(0);
    CBrevaneNode& b = Node(1);
    CBrevaneNode& c = Node(2);
    ASSERT_TRUE(StartGroup());
    ASSERT_EQ(c.Sql("insert into Users (UserId, Attribute, Value) values (1, 'Before', 'all')"), 0);
    for (size_t i = 0; i < 3; ++i) ASSERT_TRUE(WaitFor([&] { return UsersOf(i).size() == 1; }, 10s)) << i;

    // {a} | {b, c}: b and c lose their master and elect between them, the older b winning.
    ASSERT_TRUE(lab->Cut(0));
    const auto cut = Clock::now();
    ASSERT_TRUE(WaitFor([&] {
        return a.Property("SyncState") != "Synchronized" && b.Property("SyncMode") == "Master" &&
               b.Property("SyncState") == "Synchronized" && c.Property("SyncMode") == "Slave" &&
               c.Property("SyncState") == "Synchronized";
    }, 300s)) << Roles() << b.LogTail() << "\n" << c.LogTail();
    std::cout << "b and c elected between them " << std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - cut).count()
              << " s after the cut\n";

    ASSERT_EQ(a.Sql("insert into Users (UserId, Attribute, Value) values (10, 'During', 'a')"), 0);
    ASSERT_EQ(b.Sql("insert into Users (UserId, Attribute, Value) values (20, 'During', 'b')"), 0);
    ASSERT_EQ(c.Sql("insert into Users (UserId, Attribute, Value) values (30, 'During', 'c')"), 0);
    const std::vector<std::string> majority = {"1|all", "20|b", "30|c"};
    EXPECT_EQ(b.Rows("select UserId, Value from Users order by UserId"), majority);
    EXPECT_TRUE(WaitFor([&] { return UsersOf(2) == majority; }, 10s)) << UsersOf(2).size();

    ASSERT_TRUE(lab->Restore(0));
    const auto restored = Clock::now();
    ASSERT_TRUE(WaitFor([&] {
        const std::string all = b.Address() + ";" + c.Address();
        return a.Property("SyncMode") == "Master" && a.Property("SyncState") == "Synchronized" && PeersOf(0) == all &&
               b.Property("SyncMode") == "Slave" && b.Property("SyncState") == "Synchronized" &&
               c.Property("SyncMode") == "Slave" && c.Property("SyncState") == "Synchronized";
    }, 420s)) << Roles() << a.LogTail() << "\n" << b.LogTail() << "\n" << c.LogTail();
    std::cout << "the healed group followed a " << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - restored).count()
              << " ms after the restore\n";

    // A server's state is the best of its links: b reads "Synchronized" through its session with c
    // until that session has ended, and c through b until it follows a, so the roles can read healed
    // before the copies from a have run. a's rows on each show that they have; b's and c's writes
    // of the cut, acknowledged by b as their master, are written again on a.
    const std::vector<std::string> healed = {"1|all", "10|a", "20|b", "30|c"};
    for (size_t i = 0; i < 3; ++i) ASSERT_TRUE(WaitFor([&] { return UsersOf(i) == healed; }, 120s)) << i << "\n" << Roles();
    EXPECT_EQ(Dump(b), Dump(a));
    EXPECT_EQ(Dump(c), Dump(a));
    const std::string query = "select group_concat(UserId || '|' || Value, ',') from (select * from Users order by UserId)";
    EXPECT_EQ(InCopy(KeptCopy(b), query), "1|all,20|b,30|c");
    EXPECT_EQ(InCopy(KeptCopy(c), query), "1|all,20|b,30|c");

    // New writes on c run on a and reach everyone.
    ASSERT_EQ(c.Sql("insert into Users (UserId, Attribute, Value) values (40, 'After', 'c')"), 0);
    const std::vector<std::string> after = {"1|all", "10|a", "20|b", "30|c", "40|c"};
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(WaitFor([&] { return UsersOf(i) == after; }, 10s)) << i;
}

}  // namespace
