#include "SyncGroupFixture.h"

#include <signal.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Consoles that write one new Users row per call through the real RPC and remember which rows
// their server acknowledged. A pair of servers then loses one of them mid-write: afterwards every
// acknowledged row is on both servers and their tables are equal, ids included.
class SyncAcknowledgedWrites : public SyncGroupFixture
{
protected:
    struct Writer
    {
        std::string attribute;
        size_t node = 0;
        bool list = false;
        std::unique_ptr<CBrevaneClient> console;
        std::set<int> acknowledged;
        // Read by the test while the writer runs.
        std::atomic<size_t> acknowledgedCount{0};
        // The last refusal, for failure messages.
        std::string lastRefusal;
        std::thread thread;
    };

    void SetUp() override
    {
        MakeNodes(2);
        for (auto& node : nodes) node->SetExtraSettings("SyncRequestTimeout=5000\n");
        ASSERT_TRUE(Node(0).Start());
        ASSERT_TRUE(Node(1).Start());
        ASSERT_TRUE(ListEachOtherAndSettle());
    }
    void TearDown() override
    {
        StopWriters();
        SyncGroupFixture::TearDown();
    }

    // A writer on a server: single statements, or statement lists of one statement each.
    void StartWriter(const std::string& attribute, size_t node, bool list)
    {
        auto writer = std::make_unique<Writer>();
        writer->attribute = attribute;
        writer->node = node;
        writer->list = list;
        writer->console = Node(node).Connect("root");
        ASSERT_TRUE(writer->console) << attribute;
        Writer& w = *writer;
        w.thread = std::thread([this, &w] {
            for (int i = 0; !stop; ++i) {
                const std::string sql = "insert into Users (UserId, Attribute, Value) values (" + std::to_string(i) + ", '" +
                                        w.attribute + "', 'x')";
                int32_t rc = -1;
                std::string results;
                const HRESULT hr = w.list ? w.console->SqlQueries({sql}, "", rc) : w.console->SqlQuery(sql, 0, 0, results, rc);
                if (hr == S_OK && rc == 0) {
                    w.acknowledged.insert(i);
                    ++w.acknowledgedCount;
                    continue;
                }
                std::string text;
                if (hr == S_OK && !w.list) w.console->GetLastErrorMsg(text);
                w.lastRefusal = "hr " + std::to_string(hr) + ", rc " + std::to_string(rc) + " " + text;
                // A refused write (no master reachable) is tried no faster than a console would.
                std::this_thread::sleep_for(20ms);
            }
        });
        writers.push_back(std::move(writer));
    }
    // Until every writer has had a write acknowledged (bounded): a loaded machine may take more than
    // a moment after "Synchronized" before a slave's forwarded write comes back.
    ::testing::AssertionResult EveryWriterAcknowledged()
    {
        const bool all = WaitFor([&] {
            for (const auto& writer : writers)
                if (writer->acknowledgedCount == 0) return false;
            return true;
        }, 30s);
        return all ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "a writer got no acknowledgement";
    }
    void StopWriters()
    {
        stop = true;
        for (auto& writer : writers)
            if (writer->thread.joinable()) writer->thread.join();
    }
    // The acknowledged rows of a writer that a server lacks.
    static std::vector<int> Missing(CBrevaneNode& node, const Writer& writer)
    {
        std::set<int> present;
        for (const std::string& row : node.Rows("select UserId from Users where Attribute = '" + writer.attribute + "'"))
            present.insert(std::atoi(row.c_str()));
        std::vector<int> missing;
        for (int i : writer.acknowledged)
            if (!present.count(i)) missing.push_back(i);
        return missing;
    }
    void ExpectEveryAcknowledgedWriteEverywhere(const std::set<std::string>& attributes)
    {
        for (auto& writer : writers) {
            if (!attributes.count(writer->attribute)) continue;
            EXPECT_FALSE(writer->acknowledged.empty()) << writer->attribute << ": " << writer->lastRefusal;
            for (size_t i = 0; i < nodes.size(); ++i) {
                const auto missing = Missing(Node(i), *writer);
                EXPECT_TRUE(missing.empty()) << writer->attribute << ": " << missing.size() << " acknowledged rows missing on "
                                             << Node(i).Address() << ", the first " << missing.front();
            }
        }
    }
    // Until both servers hold the same configuration tables (the slave applies the master's last
    // changes a moment later).
    ::testing::AssertionResult TablesBecomeEqual()
    {
        if (WaitFor([&] { return Dump(Node(0)) == Dump(Node(1)); }, 30s)) return ::testing::AssertionSuccess();
        const auto first = Dump(Node(0));
        const auto second = Dump(Node(1));
        return ::testing::AssertionFailure() << first.size() << " rows against " << second.size();
    }

    std::atomic<bool> stop{false};
    std::vector<std::unique_ptr<Writer>> writers;
};

// A slave restarting while its master writes: the master's changes made while the slave copies
// it reach the slave once its copy is installed; the slave's own consoles' writes during the copy
// wait for the master.
TEST_F(SyncAcknowledgedWrites, ASlaveRestartingWhileTheMasterWritesMissesNothing)
{
    StartWriter("master", 0, false);
    StartWriter("master list", 0, true);
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(Node(1).Stop(), std::optional<int>(0));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(Node(1).Start());
    // Once it has given way (its copy may still be under way) its consoles' writes go to the master.
    ASSERT_TRUE(WaitFor([&] { return Node(1).Property("SyncMode") == "Slave"; }, 30s)) << Node(1).LogTail();
    StartWriter("slave", 1, false);
    StartWriter("slave list", 1, true);
    ASSERT_TRUE(WaitForRole(Node(1), "Slave", "Synchronized")) << Node(1).LogTail();
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(EveryWriterAcknowledged()) << Node(1).LogTail();
    StopWriters();

    ASSERT_TRUE(TablesBecomeEqual());
    ExpectEveryAcknowledgedWriteEverywhere({"master", "master list", "slave", "slave list"});
}

// The master killed while consoles write on both servers: the slave carries on (it becomes the
// master), and nothing its consoles were told was written is lost when the old master returns as
// its slave.
TEST_F(SyncAcknowledgedWrites, TheMasterKilledDuringWritesLeavesTheSlaveRunningWithEveryWriteItAcknowledged)
{
    StartWriter("master", 0, false);
    StartWriter("slave", 1, false);
    StartWriter("slave list", 1, true);
    std::this_thread::sleep_for(1s);
    Node(0).Process().Signal(SIGKILL);
    EXPECT_EQ(Node(0).Process().Wait(10s), std::nullopt);
    ASSERT_TRUE(WaitFor([&] { return Node(1).Property("SyncMode") == "Master"; }, 30s)) << Node(1).LogTail();
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(Node(0).Start());
    ASSERT_TRUE(WaitForRole(Node(0), "Slave", "Synchronized")) << Node(0).LogTail();
    std::this_thread::sleep_for(1s);
    StopWriters();

    // Still running after a second's wait: not ended by an abort.
    Node(1).Process().Wait(1s);
    EXPECT_TRUE(Node(1).Process().Running());
    EXPECT_EQ(Node(1).Output().find("terminate called"), std::string::npos) << Node(1).Output();
    ASSERT_TRUE(TablesBecomeEqual());
    ExpectEveryAcknowledgedWriteEverywhere({"slave", "slave list"});
}

}  // namespace
