#pragma once
// Real servers whose partner links all pass the relay (tools/syncrelay), which the test delays,
// stalls, cuts and partitions; helpers for the rows the tests mark and the copies a server keeps
// when it takes a master's configuration.
#include "SyncGroupFixture.h"
#include "SyncRelay.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

class RelayGroup : public SyncGroupFixture
{
protected:
    // `count` servers, each listening on a port of its own; the relay listens on the shared
    // partner port of every address and forwards to it.
    void MakeRelayedNodes(size_t count)
    {
        MakeNodes(count);
        std::vector<syncrelay::RelayRoute> routes;
        for (size_t i = 0; i < count; ++i) {
            const uint16_t own = PickSharedPort({NodeAddress(i)});
            ASSERT_NE(own, 0);
            Node(i).SetExtraSettings("TerminalPort=" + std::to_string(own) + "\n");
            routes.push_back({NodeAddress(i), own});
        }
        relay = std::make_unique<syncrelay::CSyncRelay>(routes, linkPort);
    }
    // Starts them in order (the first is the oldest), lets them list each other and waits until
    // the first is the synchronised master of the others.
    void StartRelayedGroup(size_t count)
    {
        MakeRelayedNodes(count);
        for (size_t i = 0; i < count; ++i) ASSERT_TRUE(Node(i).Start());
        ASSERT_TRUE(ListEachOtherAndSettle());
    }
    void TearDown() override
    {
        SyncGroupFixture::TearDown();
        relay.reset();
    }

    static std::string Insert(int userId, const std::string& value)
    {
        return "insert into Users (UserId, Attribute, Value) values (" + std::to_string(userId) + ", 'Mark', '" + value + "')";
    }
    // The marked users' ids in order, each followed by a blank.
    static std::string Marks(CBrevaneNode& node)
    {
        std::string marks;
        for (const std::string& row : node.Rows("select UserId from Users where Attribute = 'Mark' order by UserId"))
            marks += row + " ";
        return marks;
    }
    // The newest copy the server kept of a configuration it replaced; "" without one.
    static std::string KeptCopy(CBrevaneNode& node)
    {
        std::string newest;
        for (const auto& entry : std::filesystem::directory_iterator(node.File("")))
            if (entry.path().filename().string().rfind("Corviskline.db.replaced-", 0) == 0)
                newest = std::max(newest, entry.path().string());
        return newest;
    }
    // The server's event rows that meet the condition; -1 when the history was not read.
    static int CountEvents(CBrevaneNode& node, const std::string& condition)
    {
        return Count(node.HistoryValue("select count(*) from EventHistory where " + condition));
    }
    // The kept copy's marked users with this value (a test's own text, without quotes); -1 when the
    // copy cannot be read.
    static int CountInCopy(const std::string& path, const std::string& value)
    {
        return Count(InCopy(path, "select count(*) from Users where Attribute = 'Mark' and Value = '" + value + "'"));
    }
    static int Count(const std::string& cell)
    {
        return !cell.empty() && std::all_of(cell.begin(), cell.end(), ::isdigit) ? std::stoi(cell) : -1;
    }
    // The server's cut-time row is in the newest copy it kept, and an event row of the server
    // names that copy.
    static ::testing::AssertionResult KeptWithItsEvent(CBrevaneNode& node, const std::string& value)
    {
        const std::string kept = KeptCopy(node);
        if (kept.empty()) return ::testing::AssertionFailure() << node.Address() << " kept no copy";
        if (const int rows = CountInCopy(kept, value); rows != 1)
            return ::testing::AssertionFailure() << kept << " holds " << rows << " rows '" << value << "'";
        const std::string name = std::filesystem::path(kept).filename().string();
        if (const int events = CountEvents(node, "Description like '%" + name + "%'"); events != 1)
            return ::testing::AssertionFailure() << node.Address() << ": " << events << " event rows name " << name;
        return ::testing::AssertionSuccess();
    }

    // The common end of a cut between a pair, once the slave is a master of its own: each writes a
    // row, the path is restored, the older is master again, the slave's row is in the copy it kept
    // and, written again on the master, on both; a later write on the slave reaches both.
    // Records the time from the restore to the synchronised pair as "RestoreToMasterMs".
    void WriteOnBothSidesAndRestore(CBrevaneNode& master, CBrevaneNode& slave, std::chrono::seconds limit)
    {
        ASSERT_EQ(master.Sql(Insert(1, "master during the cut")), 0);
        ASSERT_EQ(slave.Sql(Insert(2, "slave during the cut")), 0);
        const auto restored = Clock::now();
        relay->Restore();
        ASSERT_TRUE(WaitFor([&] {
            return slave.Property("SyncMode") == "Slave" && slave.Property("SyncState") == "Synchronized" &&
                   master.Property("SyncMode") == "Master" && master.Property("SyncState") == "Synchronized";
        }, limit)) << slave.LogTail();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - restored);
        RecordProperty("RestoreToMasterMs", static_cast<int>(took.count()));
        std::cout << "restore to a synchronised master: " << took.count() << " ms\n";

        EXPECT_TRUE(WaitFor([&] { return Marks(master) == "1 2 " && Marks(slave) == "1 2 "; }, std::chrono::seconds(10)))
            << Marks(master) << "/" << Marks(slave);
        EXPECT_EQ(Dump(slave), Dump(master));
        EXPECT_TRUE(KeptWithItsEvent(slave, "slave during the cut"));

        ASSERT_EQ(slave.Sql(Insert(3, "after the heal")), 0);
        EXPECT_TRUE(WaitFor([&] { return Marks(master) == "1 2 3 " && Marks(slave) == "1 2 3 "; }, std::chrono::seconds(10)))
            << Marks(master) << "/" << Marks(slave);
    }

    std::unique_ptr<syncrelay::CSyncRelay> relay;
};
