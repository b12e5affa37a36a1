#pragma once
// Consoles that write one new Users row per call through the real RPC and remember which rows
// their server acknowledged; after a fault the group must hold every acknowledged row on every
// server, with equal tables (ids included) and no server ended by a fault of its own.
#include "SyncGroupFixture.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>

class AcknowledgedWrites : public SyncGroupFixture
{
protected:
    struct Writer
    {
        std::string attribute;
        bool list = false;
        std::unique_ptr<CBrevaneClient> console;
        std::set<int> acknowledged;
        // Read by the test while the writer runs.
        std::atomic<size_t> acknowledgedCount{0};
        // The last refusal, for failure messages.
        std::mutex refusalMutex;
        std::string lastRefusal;
        std::atomic<bool> stop{false};
        std::thread thread;
    };

    // `count` servers, each with a short request time-out, settled with the first as master.
    void StartGroup(size_t count)
    {
        MakeNodes(count);
        ASSERT_NO_FATAL_FAILURE(StartMadeGroup());
    }
    void StartMadeGroup()
    {
        for (auto& node : nodes) node->SetExtraSettings("SyncRequestTimeout=5000\n");
        for (size_t i = 0; i < nodes.size(); ++i) ASSERT_TRUE(StartNode(i));
        ASSERT_TRUE(ListEachOtherAndSettle());
    }
    // A group in network namespaces starts its servers and makes their consoles inside them.
    virtual ::testing::AssertionResult StartNode(size_t index) { return Node(index).Start(); }
    virtual std::unique_ptr<CBrevaneClient> ConnectRoot(size_t index) { return Node(index).Connect("root"); }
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
        writer->list = list;
        writer->console = ConnectRoot(node);
        ASSERT_TRUE(writer->console) << attribute;
        Writer& w = *writer;
        w.thread = std::thread([&w] {
            using namespace std::chrono_literals;
            for (int i = 0; !w.stop; ++i) {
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
                {
                    std::lock_guard lock(w.refusalMutex);
                    w.lastRefusal = "hr " + std::to_string(hr) + ", rc " + std::to_string(rc) + " " + text;
                }
                // A refused write (no master reachable) is tried no faster than a console would.
                std::this_thread::sleep_for(20ms);
            }
        });
        writers.push_back(std::move(writer));
    }
    // The number of acknowledged writes of every writer so far.
    std::vector<size_t> AcknowledgedCounts() const
    {
        std::vector<size_t> counts;
        for (const auto& writer : writers) counts.push_back(writer->acknowledgedCount);
        return counts;
    }
    // Until every running writer has had a write acknowledged (bounded), one more than it had in
    // `since` when given: a loaded machine may take more than a moment after "Synchronized" before
    // a slave's forwarded write comes back. `meanwhile` runs at every look.
    ::testing::AssertionResult EveryWriterAcknowledged(const std::vector<size_t>& since = {},
                                                       const std::function<void()>& meanwhile = {})
    {
        const auto waiting = [&](size_t i) {
            return !writers[i]->stop && writers[i]->acknowledgedCount <= (i < since.size() ? since[i] : 0);
        };
        const bool all = WaitFor([&] {
            if (meanwhile) meanwhile();
            for (size_t i = 0; i < writers.size(); ++i)
                if (waiting(i)) return false;
            return true;
        }, std::chrono::seconds(60));
        if (all) return ::testing::AssertionSuccess();
        auto failure = ::testing::AssertionFailure();
        for (size_t i = 0; i < writers.size(); ++i)
            if (waiting(i)) {
                std::lock_guard lock(writers[i]->refusalMutex);
                failure << "no acknowledgement for \"" << writers[i]->attribute
                        << "\", last refusal: " << writers[i]->lastRefusal << "\n";
            }
        return failure;
    }
    void StopWriters()
    {
        for (auto& writer : writers) writer->stop = true;
        for (auto& writer : writers)
            if (writer->thread.joinable()) writer->thread.join();
    }
    // The acknowledged rows of a writer that a server lacks, and those it holds more than once.
    static std::vector<int> Missing(CBrevaneNode& node, const Writer& writer)
    {
        std::multiset<int> present;
        for (const std::string& row : node.Rows("select UserId from Users where Attribute = '" + writer.attribute + "'"))
            present.insert(std::atoi(row.c_str()));
        std::vector<int> missing;
        for (int i : writer.acknowledged)
            if (present.count(i) != 1) missing.push_back(i);
        return missing;
    }
    // A server that gave way replays its writes after it reads "Synchronized": until they are all
    // there (bounded).
    void ExpectEveryAcknowledgedWriteEverywhere()
    {
        WaitFor([&] {
            for (auto& writer : writers)
                for (size_t i = 0; i < nodes.size(); ++i)
                    if (!Missing(Node(i), *writer).empty()) return false;
            return true;
        }, std::chrono::seconds(30));
        size_t acknowledged = 0;
        size_t lost = 0;
        for (auto& writer : writers) {
            acknowledged += writer->acknowledged.size();
            for (size_t i = 0; i < nodes.size(); ++i) lost += Missing(Node(i), *writer).size();
        }
        // The figures of a run, beside its verdict.
        std::cout << acknowledged << " writes acknowledged, " << lost << " missing or doubled on some server\n";
        for (auto& writer : writers)
            for (size_t i = 0; i < nodes.size(); ++i) {
                const auto missing = Missing(Node(i), *writer);
                EXPECT_TRUE(missing.empty()) << writer->attribute << ": " << missing.size()
                                             << " acknowledged rows missing or doubled on " << Node(i).Address()
                                             << ", the first " << missing.front() << "\n" << Node(i).LogTail();
            }
        EXPECT_TRUE(TablesBecomeEqual());
    }
    // Until every server holds the first one's configuration tables (the slaves apply the master's
    // last changes a moment later).
    ::testing::AssertionResult TablesBecomeEqual()
    {
        for (size_t i = 1; i < nodes.size(); ++i) {
            if (WaitFor([&] { return Dump(Node(i)) == Dump(Node(0)); }, std::chrono::seconds(30))) continue;
            const auto first = Dump(Node(0)), other = Dump(Node(i));
            const auto differ = std::mismatch(first.begin(), first.end(), other.begin(), other.end());
            return ::testing::AssertionFailure()
                   << first.size() << " rows on " << Node(0).Address() << " against " << other.size() << " on "
                   << Node(i).Address() << "; first difference: "
                   << (differ.first == first.end() ? std::string("<end>") : *differ.first) << " / "
                   << (differ.second == other.end() ? std::string("<end>") : *differ.second);
        }
        return ::testing::AssertionSuccess();
    }
    // No server ended by an abort.
    void ExpectNoAbort()
    {
        for (auto& node : nodes) {
            EXPECT_TRUE(node->Process().Running()) << node->Address();
            EXPECT_EQ(node->Output().find("terminate called"), std::string::npos) << node->Output();
        }
    }
    // The servers, the one that has run longest (the master) first.
    std::vector<size_t> ByAge()
    {
        if (byAge.empty())
            for (size_t i = 0; i < nodes.size(); ++i) byAge.push_back(i);
        return byAge;
    }

    // Consoles write on every server (single statements and lists) while the master is killed;
    // the others carry on under a new master, the killed one returns as a slave, its consoles
    // writing from the moment it answers, before its first election too. Every acknowledged row
    // of the round, the killed master's included, ends up once on every server.
    void KillTheMasterDuringWrites(int round)
    {
        using namespace std::chrono_literals;
        const size_t master = ByAge().front();
        ASSERT_TRUE(WaitForRole(Node(master), "Master", "Synchronized"));
        const std::string tag = "r" + std::to_string(round) + " ";
        for (size_t i = 0; i < nodes.size(); ++i) {
            StartWriter(tag + Node(i).Address(), i, false);
            StartWriter(tag + Node(i).Address() + " list", i, true);
        }
        // Each writer has written more since: the kill comes while writes follow one another.
        ASSERT_TRUE(EveryWriterAcknowledged());
        ASSERT_TRUE(EveryWriterAcknowledged(AcknowledgedCounts()));
        Node(master).Process().Signal(SIGKILL);
        EXPECT_EQ(Node(master).Process().Wait(10s), std::nullopt);
        for (auto& writer : writers)
            if (writer->console && writer->attribute.find(Node(master).Address()) != std::string::npos) writer->stop = true;
        // The next oldest takes over.
        byAge.erase(byAge.begin());
        byAge.push_back(master);
        const size_t newMaster = byAge.front();
        ASSERT_TRUE(WaitFor([&] { return Node(newMaster).Property("SyncMode") == "Master"; }, 30s));
        // The others write under the new master before the killed one returns.
        ASSERT_TRUE(EveryWriterAcknowledged(AcknowledgedCounts()));
        ASSERT_TRUE(StartNode(master));
        StartWriter(tag + Node(master).Address() + " restarted", master, false);
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (i == master) continue;
            ASSERT_TRUE(WaitForRole(Node(i), i == newMaster ? "Master" : "Slave", "Synchronized"));
        }
        ASSERT_TRUE(WaitForRole(Node(master), "Slave", "Synchronized")) << Node(master).LogTail();
        EXPECT_TRUE(EveryWriterAcknowledged()) << Node(master).LogTail();
        // And each writes on once the group has settled again.
        EXPECT_TRUE(EveryWriterAcknowledged(AcknowledgedCounts())) << Node(master).LogTail();
        StopWriters();

        ExpectNoAbort();
        ExpectEveryAcknowledgedWriteEverywhere();
    }

    std::vector<std::unique_ptr<Writer>> writers;
    std::vector<size_t> byAge;
};
