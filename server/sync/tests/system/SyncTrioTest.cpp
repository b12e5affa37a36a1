#include "SyncGroupFixture.h"

namespace {

using namespace std::chrono_literals;

class SyncTrio : public SyncGroupFixture
{
};

TEST_F(SyncTrio, ThreeServersFollowTheOldestAndAWriteOnAnyReachesAll)
{
    MakeNodes(3);
    for (size_t i = 0; i < 3; ++i) ASSERT_TRUE(Node(i).Start());
    ASSERT_TRUE(ListEachOtherAndSettle());
    ASSERT_EQ(Node(2).Sql("insert into Users (UserId, Attribute, Value) values (3, 'From', 'third')"), 0);
    ASSERT_EQ(Node(1).Sql("insert into Users (UserId, Attribute, Value) values (2, 'From', 'second')"), 0);
    ASSERT_EQ(Node(0).Sql("insert into Users (UserId, Attribute, Value) values (1, 'From', 'first')"), 0);
    const std::vector<std::string> all = {"1|first", "2|second", "3|third"};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(WaitFor([&] { return Node(i).Rows("select UserId, Value from Users order by UserId") == all; }, 10s))
            << Node(i).Address() << "\n" << Node(i).LogTail();
    EXPECT_EQ(Dump(Node(1)), Dump(Node(0)));
    EXPECT_EQ(Dump(Node(2)), Dump(Node(0)));
}

// Each server lists only the other two, as one would guess, switched on one after another: the
// master adds itself to the list its slaves copy, so a slave that restarts still finds all the
// others, and every server ends with one list naming all three.
TEST_F(SyncTrio, ServersThatEachListOnlyTheOthersStayATrioAcrossASlavesRestart)
{
    MakeNodes(3);
    for (size_t i = 0; i < 3; ++i) ASSERT_TRUE(Node(i).Start());
    std::vector<std::string> all;
    for (size_t i = 0; i < 3; ++i) all.push_back(Node(i).Address());
    for (size_t i = 0; i < 3; ++i) {
        std::vector<std::string> others;
        for (size_t j = 0; j < 3; ++j)
            if (j != i) others.push_back(Node(j).Address());
        ASSERT_TRUE(ListPartners(Node(i), others, false, false));
    }
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(Node(i).Sql("update BrevaneConfig set AutoSync = 1"), 0);
        if (i == 0) continue;
        ASSERT_TRUE(WaitForRole(Node(i), "Slave", "Synchronized")) << Node(i).LogTail();
    }
    ASSERT_TRUE(WaitForRole(Node(0), "Master", "Synchronized")) << Node(0).LogTail();

    ASSERT_EQ(Node(2).Stop(), std::optional<int>(0));
    ASSERT_TRUE(Node(2).Start());
    ASSERT_TRUE(WaitForRole(Node(2), "Slave", "Synchronized")) << Node(2).LogTail();
    EXPECT_TRUE(WaitFor([&] { return Peers(Node(0)) == std::set<std::string>{all[1], all[2]}; }, 30s))
        << Node(0).Property("SyncPeers");
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(Node(i).Rows("select IPAddress from CorvisklineServers order by IPAddress"), all) << Node(i).Address();

    for (size_t i = 0; i < 3; ++i)
        ASSERT_EQ(Node(i).Sql("insert into Users (UserId, Attribute, Value) values (" + std::to_string(i) + ", 'From', 'x')"), 0);
    for (size_t i = 1; i < 3; ++i)
        EXPECT_TRUE(WaitFor([&] { return Dump(Node(i)) == Dump(Node(0)); }, 10s)) << Node(i).Address();
    EXPECT_EQ(Node(0).Value("select count(*) from Users where Attribute = 'From'"), "3");
}

}  // namespace
