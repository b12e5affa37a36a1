/*
 * Runs six writers at once against a paired master and slave, three consoles on each, and checks
 * that no call fails and that both end with the same Users rows. Every thread repeats one kind of
 * write until a shared deadline and tallies its own results. Once all threads are joined, the
 * tallies give the number of Users rows to expect, which is compared with the master and then the
 * slave. History lists go to EventHistory, so they count only towards the check for failures.
 */
#include "SyncGroupFixture.h"

#include <atomic>
#include <cstdlib>

namespace {

using namespace std::chrono_literals;

// MixedLoad: consoles on a master and its slave write at once for a while: the slave forwards
// single statements and lists (11, 12), the master replicates them and waits for its slave on
// lists. The run lasts BREVANE_MIXED_LOAD_SECONDS (default 20; 60 for the full run).
class SyncMixedLoad : public SyncGroupFixture
{
protected:
    // The atomics make this type neither copyable nor movable, so the array is built in place and
    // threads refer to its elements.
    struct Worker
    {
        Worker(const char* workerName, size_t nodeIndex, std::function<HRESULT(CBrevaneClient&, int, int32_t&)> work)
            : name(workerName), node(nodeIndex), call(std::move(work))
        {
        }
        const char* name;
        size_t node;
        std::function<HRESULT(CBrevaneClient&, int, int32_t&)> call;
        std::atomic<int> done{0};
        std::atomic<int> failed{0};
        // Written by the worker's own thread and read after the join, so it needs no lock.
        std::string firstFailure;
    };
    static std::chrono::seconds RunLength()
    {
        const char* text = std::getenv("BREVANE_MIXED_LOAD_SECONDS");
        // Text that is not a number reads as 0 and is raised to 1 second.
        return std::chrono::seconds(text ? std::max(1, std::atoi(text)) : 20);
    }
};

HRESULT Single(CBrevaneClient& console, const std::string& sql, int32_t& rc)
{
    std::string results;
    return console.SqlQuery(sql, 0, 0, results, rc);
}

HRESULT List(CBrevaneClient& console, bool history, const std::vector<std::string>& statements, int32_t& rc)
{
    std::string results;
    return history ? console.HistorySqlMultipleQueries(statements, results, rc)
                   : console.SqlMultipleQueries(statements, results, rc);
}

// Each worker has its own base, 100000 apart, so keys stay distinct while a worker makes fewer
// than 100000 calls: base 200000 and call 3 give UserId 200003. The two rows of a list share that
// UserId and differ in Attribute.
std::string UserRow(int base, int i, const char* attribute)
{
    return "insert into Users (UserId, Attribute, Value) values (" + std::to_string(base + i) + ", '" + attribute + "', 'x')";
}

std::string HistoryRow(const char* from, int i)
{
    return std::string("insert into EventHistory (Parameter, Value) values ('load ") + from + "', '" + std::to_string(i) + "')";
}

TEST_F(SyncMixedLoad, MixedLoadOnMasterAndSlaveNeverStallsAndLeavesTheTablesEqual)
{
    MakeNodes(2);
    // A stalled request fails the run at this limit instead of the default two minutes.
    for (auto& node : nodes) node->SetExtraSettings("SyncRequestTimeout=20000\n");
    // The server started first becomes the master, which the node indexes 0 and 1 below rely on.
    ASSERT_TRUE(Node(0).Start());
    ASSERT_TRUE(Node(1).Start());
    ASSERT_TRUE(ListEachOtherAndSettle());

    Worker workers[] = {
        {"slave statements", 1, [](CBrevaneClient& c, int i, int32_t& rc) { return Single(c, UserRow(100000, i, "s"), rc); }},
        {"slave lists", 1,
         [](CBrevaneClient& c, int i, int32_t& rc) { return List(c, false, {UserRow(200000, i, "a"), UserRow(200000, i, "b")}, rc); }},
        {"slave history lists", 1,
         [](CBrevaneClient& c, int i, int32_t& rc) { return List(c, true, {HistoryRow("slave", i)}, rc); }},
        {"master statements", 0, [](CBrevaneClient& c, int i, int32_t& rc) { return Single(c, UserRow(300000, i, "s"), rc); }},
        {"master lists", 0,
         [](CBrevaneClient& c, int i, int32_t& rc) { return List(c, false, {UserRow(400000, i, "a"), UserRow(400000, i, "b")}, rc); }},
        {"master history lists", 0,
         [](CBrevaneClient& c, int i, int32_t& rc) { return List(c, true, {HistoryRow("master", i)}, rc); }},
    };
    // Checked only between calls, so a call begun just before the end still finishes and is
    // counted.
    const auto end = Clock::now() + RunLength();
    std::vector<std::thread> threads;
    for (Worker& worker : workers) {
        auto console = Node(worker.node).Connect("root");
        ASSERT_TRUE(console) << worker.name;
        threads.emplace_back([&worker, &end, console = std::move(console)] {
            for (int i = 0; Clock::now() < end; ++i) {
                // A call that returns without setting rc counts as failed.
                int32_t rc = -1;
                const HRESULT hr = worker.call(*console, i, rc);
                if (hr == S_OK && rc == 0) {
                    // The postfix increment yields the old count, so only the first failure's text
                    // is kept.
                    ++worker.done;
                } else if (worker.failed++ == 0) {
                    worker.firstFailure = "call " + std::to_string(i) + ": hr " + std::to_string(hr) + ", rc " +
                                          std::to_string(rc) + " " + console->GetLastErrorText();
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    int users = 0;
    for (Worker& worker : workers) {
        EXPECT_GT(worker.done, 0) << worker.name;
        EXPECT_EQ(worker.failed, 0) << worker.name << ": " << worker.firstFailure;
        // The names decide the sum: 10 calls of "slave statements" and 4 of "slave lists" add 10 +
        // 8 = 18 rows. History is ruled out first because those names contain "lists" too.
        if (std::string(worker.name).find("history") == std::string::npos)
            users += worker.done * (std::string(worker.name).find("lists") != std::string::npos ? 2 : 1);
        RecordProperty(worker.name, worker.done.load());
    }
    const std::string expected = std::to_string(users);
    EXPECT_EQ(Node(0).Value("select count(*) from Users"), expected);
    // The slave may still be applying changes, so it gets time to reach the count.
    EXPECT_TRUE(WaitFor([&] { return Node(1).Value("select count(*) from Users") == expected; }, 30s))
        << Node(1).Value("select count(*) from Users");
    // The slave applies the master's changes in the order they were made: the same ids.
    const char* rows = "select id, UserId, Attribute, Value from Users order by id";
    EXPECT_TRUE(WaitFor([&] { return Node(1).Rows(rows) == Node(0).Rows(rows); }, 30s));
}

}  // namespace
