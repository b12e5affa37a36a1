// A trio in network namespaces with consoles writing on all three: the master is cut off silently
// for longer than the dead-peer limit (the other two elect between them and go on), the network
// heals, and then the master is killed twice. Two servers that gave way replay their writes onto
// the oldest at once, each with writes the other relayed as master: every acknowledged write ends
// up once on every server, and once both have taken the oldest one's copy no server reads
// "Synchronized" while it lacks one.
#include "AcknowledgedWrites.h"
#include "NetnsGroupFixture.h"

namespace {

using namespace std::chrono_literals;

class NetnsTrioWrites : public AcknowledgedWrites
{
protected:
    void SetUp() override
    {
        if (const std::string why = NetnsUnavailable(); !why.empty()) GTEST_SKIP() << why;
        lab = std::make_unique<CNetnsLab>();
        ASSERT_TRUE(MakeServersIn(*lab, 3, linkPort, nodes));
        ASSERT_NO_FATAL_FAILURE(StartMadeGroup());
    }
    ::testing::AssertionResult StartNode(size_t index) override
    {
        ::testing::AssertionResult started = ::testing::AssertionFailure();
        if (auto entered = lab->RunIn(index, [&] { started = Node(index).Start(); }); !entered) return entered;
        return started;
    }
    std::unique_ptr<CBrevaneClient> ConnectRoot(size_t index) override
    {
        std::unique_ptr<CBrevaneClient> console;
        lab->RunIn(index, [&] { console = Node(index).Connect("root"); });
        return console;
    }
    std::unique_ptr<CNetnsLab> lab;
};

TEST_F(NetnsTrioWrites, ACutOfTheMasterAndKillsLoseNoAcknowledgedWriteAndNoServerReadsSynchronizedWithoutOne)
{
    CBrevaneNode& a = Node(0);
    CBrevaneNode& b = Node(1);
    CBrevaneNode& c = Node(2);
    for (size_t i = 0; i < 3; ++i) {
        StartWriter("cut " + Node(i).Address(), i, false);
        StartWriter("cut " + Node(i).Address() + " list", i, true);
    }
    ASSERT_TRUE(EveryWriterAcknowledged());

    // {a} | {b, c}: past the dead-peer limit b and c elect between them, the older b winning, and
    // every server acknowledges writes again.
    ASSERT_TRUE(lab->Cut(0));
    ASSERT_TRUE(WaitFor([&] {
        return b.Property("SyncMode") == "Master" && b.Property("SyncState") == "Synchronized" &&
               c.Property("SyncMode") == "Slave" && c.Property("SyncState") == "Synchronized";
    }, 300s)) << b.LogTail() << "\n" << c.LogTail();
    ASSERT_TRUE(EveryWriterAcknowledged(AcknowledgedCounts()));
    StopWriters();

    // Healed, with new writers at work: b and c give way to a and replay onto it. From the moment
    // both hold a's copy until every write of the cut is everywhere, a server reading
    // "Synchronized" holds all of them.
    const std::string healTag = "heal ";
    const size_t cutWriters = writers.size();
    ASSERT_TRUE(lab->Restore(0));
    const auto restored = Clock::now();
    for (size_t i = 0; i < 3; ++i) StartWriter(healTag + Node(i).Address(), i, false);
    std::vector<std::string> violations;
    const auto cutWritesOn = [&](size_t index, const std::string& server) {
        for (size_t w = 0; w < cutWriters; ++w)
            if (writers[w]->attribute.find(server) != std::string::npos && !Missing(Node(index), *writers[w]).empty())
                return false;
        return true;
    };
    const auto cutWritesEverywhere = [&] {
        for (size_t i = 0; i < 3; ++i)
            if (!cutWritesOn(i, "cut ")) return false;
        return true;
    };
    ASSERT_TRUE(WaitFor([&] {
        const bool joined = cutWritesOn(1, a.Address()) && cutWritesOn(2, a.Address());
        for (size_t i = 0; joined && i < 3; ++i) {
            if (Node(i).Property("SyncState") != "Synchronized") continue;
            std::string lacks;
            for (size_t w = 0; w < cutWriters; ++w)
                if (const auto missing = Missing(Node(i), *writers[w]); !missing.empty())
                    lacks += " " + std::to_string(missing.size()) + " of \"" + writers[w]->attribute + "\"";
            if (!lacks.empty())
                violations.push_back(Node(i).Address() + " at heal + " +
                                     std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - restored).count()) +
                                     " ms lacks" + lacks);
        }
        return cutWritesEverywhere() && a.Property("SyncMode") == "Master" && a.Property("SyncState") == "Synchronized" &&
               b.Property("SyncState") == "Synchronized" && c.Property("SyncState") == "Synchronized";
    }, 420s)) << a.LogTail() << "\n" << b.LogTail() << "\n" << c.LogTail();
    EXPECT_TRUE(violations.empty()) << violations.size() << " samples, the first " << violations.front();
    ASSERT_TRUE(EveryWriterAcknowledged(AcknowledgedCounts()));
    StopWriters();
    ExpectNoAbort();
    ExpectEveryAcknowledgedWriteEverywhere();

    // Killed twice during writes: each journal now holds writes that came replayed from another.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(KillTheMasterDuringWrites(round));
    }
}

}  // namespace
