#pragma once
// A group of real brevane servers on 127.0.0.2, .3, ... that all listen for their partners on
// one shared free port, each with a root console; waits on what the consoles read.
#include "BrevaneNode.h"
#include "ServerProcess.h"
#include "platform/UniqueFd.h"
#include "testing/TestTime.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

// A port that is free on every address at once (partner servers all connect to one port number);
// 0 when none was found. It is drawn below the kernel's ephemeral range: a port from that range
// can be taken by some other test's outgoing connection before the server binds it.
inline uint16_t PickSharedPort(const std::vector<std::string>& addresses)
{
    const auto bindOn = [](const std::string& address, uint16_t port) {
        CUniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &where.sin_addr);
        if (bind(fd.Get(), reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) return uint16_t(0);
        socklen_t length = sizeof where;
        getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&where), &length);
        return ntohs(where.sin_port);
    };
    // Two test processes running at once could draw the same number, and the second server to bind
    // it failed. A drawn number is reserved by a lock on its byte of a shared file, held until this
    // process ends (the kernel drops it then, whatever the end).
    static const CUniqueFd reservations(open("/tmp/brevane-test-ports.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    const auto reserve = [](uint16_t port) {
        struct flock lock{};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = port;
        lock.l_len = 1;
        return reservations.Get() < 0 || fcntl(reservations.Get(), F_SETLK, &lock) == 0;
    };
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> below(20000, 32000);
    for (int attempt = 0; attempt < 50; ++attempt) {
        const auto port = static_cast<uint16_t>(below(random));
        if (!reserve(port)) continue;
        bool freeEverywhere = true;
        for (size_t i = 0; i < addresses.size() && freeEverywhere; ++i) freeEverywhere = bindOn(addresses[i], port) == port;
        if (freeEverywhere) return port;
    }
    return 0;
}

class SyncGroupFixture : public ::testing::Test
{
protected:
    using Clock = CBrevaneNode::Clock;

    void TearDown() override
    {
        // A failure shows what every server logged last, not only the one its check named: the
        // cause often lies with a partner.
        if (HasFailure())
            for (const auto& node : nodes) std::cout << "--- log tail of " << node->Address() << ":" << node->LogTail(80) << "\n";
        // The last started stops first, so a master outlives its slaves' ends.
        for (auto node = nodes.rbegin(); node != nodes.rend(); ++node)
            if ((*node)->Process().Running()) {
                EXPECT_EQ((*node)->Stop(), std::optional<int>(0)) << (*node)->Output();
            }
    }

    // `count` servers (not started) on 127.0.0.2 upward; the port is also free on `alsoFree`
    // (addresses a test puts in front of the servers, such as a relay).
    void MakeNodes(size_t count, const std::vector<std::string>& alsoFree = {})
    {
        std::vector<std::string> addresses;
        for (size_t i = 0; i < count; ++i) addresses.push_back(NodeAddress(i));
        addresses.insert(addresses.end(), alsoFree.begin(), alsoFree.end());
        linkPort = PickSharedPort(addresses);
        ASSERT_NE(linkPort, 0) << "no port free on every address";
        for (size_t i = 0; i < count; ++i) nodes.push_back(std::make_unique<CBrevaneNode>(NodeAddress(i), linkPort));
    }
    static std::string NodeAddress(size_t index) { return "127.0.0." + std::to_string(2 + index); }
    CBrevaneNode& Node(size_t index) { return *nodes.at(index); }

    // The partner list of a server (one CorvisklineServers row per address, named "server<last
    // digit>") and synchronisation switched on, through its console. `byName`: the rows carry the
    // address only as their Name and the server uses names (a name server is set).
    // `switchOn` false leaves synchronisation as it is.
    static ::testing::AssertionResult ListPartners(CBrevaneNode& node, const std::vector<std::string>& addresses,
                                                   bool byName = false, bool switchOn = true)
    {
        std::vector<std::string> statements = {"delete from CorvisklineServers"};
        for (const std::string& address : addresses)
            statements.push_back(byName ? "insert into CorvisklineServers (Name, IPAddress) values ('" + address + "', '')"
                                        : "insert into CorvisklineServers (Name, IPAddress) values ('server" +
                                              address.substr(address.rfind('.') + 1) + "', '" + address + "')");
        statements.push_back(std::string("update BrevaneConfig set NameServer = '") + (byName ? "127.0.0.53" : "") + "'" +
                             (switchOn ? ", AutoSync = 1" : ""));
        for (const std::string& statement : statements)
            if (const int32_t rc = node.Sql(statement); rc != 0)
                return ::testing::AssertionFailure() << node.Address() << ": " << statement << " gave " << rc;
        return ::testing::AssertionSuccess();
    }
    // Every server of the group lists all of them (itself included), then each switches on unless
    // `switchOn` is false. A list written while links run would be empty for a moment on the master
    // (a slave's statements run there), and a server with an empty list gives way to any peer.
    ::testing::AssertionResult ListEachOther(bool byName = false, bool switchOn = true)
    {
        std::vector<std::string> addresses;
        for (const auto& node : nodes) addresses.push_back(node->Address());
        for (const auto& node : nodes)
            if (auto listed = ListPartners(*node, addresses, byName, false); !listed) return listed;
        if (!switchOn) return ::testing::AssertionSuccess();
        for (const auto& node : nodes)
            if (const int32_t rc = node->Sql("update BrevaneConfig set AutoSync = 1"); rc != 0)
                return ::testing::AssertionFailure() << node->Address() << ": switching on gave " << rc;
        return ::testing::AssertionSuccess();
    }

    static bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(60))
    {
        const auto end = Clock::now() + WaitBound(limit);
        while (!condition()) {
            if (Clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }
    // Until the server's "SyncMode" and "SyncState" rows read as given.
    static ::testing::AssertionResult WaitForRole(CBrevaneNode& node, const std::string& mode, const std::string& state,
                                                  std::chrono::seconds limit = std::chrono::seconds(60))
    {
        if (WaitFor([&] { return node.Property("SyncMode") == mode && node.Property("SyncState") == state; }, limit))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << node.Address() << " is " << node.Property("SyncMode") << ", "
                                             << node.Property("SyncState") << "; wanted " << mode << ", " << state;
    }
    // The started servers list each other and switch on one at a time, each after the one before
    // has settled; then until the first (the oldest) is the synchronised master of all the others.
    // Switched on together, a younger server can first become the master of a still younger one;
    // when it then gives way, its state stays "Synchronized" (the best of its links) until that
    // session has ended, while its own copy of the master's database still runs.
    ::testing::AssertionResult ListEachOtherAndSettle()
    {
        if (auto listed = ListEachOther(false, false); !listed) return listed;
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (const int32_t rc = Node(i).Sql("update BrevaneConfig set AutoSync = 1"); rc != 0)
                return ::testing::AssertionFailure() << Node(i).Address() << ": switching on gave " << rc;
            if (i == 0) continue;
            if (auto role = WaitForRole(Node(i), "Slave", "Synchronized"); !role) return role << "\n" << Node(i).LogTail();
        }
        if (auto role = WaitForRole(Node(0), "Master", "Synchronized"); !role) return role << "\n" << Node(0).LogTail();
        std::set<std::string> others;
        for (size_t i = 1; i < nodes.size(); ++i) others.insert(Node(i).Address());
        if (!WaitFor([&] { return Peers(Node(0)) == others; }))
            return ::testing::AssertionFailure() << Node(0).Address() << " lists " << Node(0).Property("SyncPeers");
        return ::testing::AssertionSuccess();
    }

    // The server's "SyncPeers" as a set. A link still trying to connect names its partner too.
    static std::set<std::string> Peers(CBrevaneNode& node)
    {
        const std::string list = node.Property("SyncPeers");
        std::set<std::string> peers;
        for (size_t start = 0; start <= list.size();) {
            const size_t end = std::min(list.find(';', start), list.size());
            if (end > start) peers.insert(list.substr(start, end - start));
            start = end + 1;
        }
        return peers;
    }
    // The first cell of a query on a kept copy of a configuration.
    static std::string InCopy(const std::string& copy, const std::string& query)
    {
        return copy.empty() ? "<no copy>" : QueryScalar(copy, query);
    }

    // The configuration tables of a server's own database, each in rowid order.
    static std::vector<std::string> Dump(CBrevaneNode& node)
    {
        std::vector<std::string> dump;
        for (const char* table : {"Terminals", "Tree", "TerminalServers", "CorvisklineServers", "Users", "AccessGroups",
                                  "Permissions", "BrevaneConfig", "SystemConfig", "BrevanePermissions", "Locks"})
            for (const std::string& row : node.Rows(std::string("select * from ") + table + " order by rowid"))
                dump.push_back(std::string(table) + ": " + row);
        return dump;
    }

    // The writes of a pair made apart (synchronisation off, or the link cut): the slave inserts
    // the key 50, which the master inserts too, and 20 rows more; the master deletes the row 40.
    static void WriteApartWithAConflict(CBrevaneNode& master, CBrevaneNode& slave)
    {
        ASSERT_EQ(slave.Sql("insert into Users (UserId, Attribute, Value) values (50, 'Conflict', 'slave')"), 0);
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(slave.Sql("insert into Users (UserId, Attribute, Value) values (" + std::to_string(100 + i) +
                                ", 'Kept', 'slave')"),
                      0);
        ASSERT_EQ(master.Sql("insert into Users (UserId, Attribute, Value) values (50, 'Conflict', 'master')"), 0);
        ASSERT_EQ(master.Sql("delete from Users where UserId = 40"), 0);
    }
    // Once the pair is together again: when the slave first reads "Synchronized" every other write
    // it acknowledged apart is on both servers, the master's row 50 stays, and the refused insert
    // left one event on the master naming the server and the file that keep it whole.
    static void ExpectTheRefusedWriteReportedAndTheRestReplayed(CBrevaneNode& master, CBrevaneNode& slave,
                                                                std::chrono::seconds limit)
    {
        ASSERT_TRUE(WaitForRole(slave, "Slave", "Synchronized", limit)) << slave.LogTail();
        const auto kept = [](CBrevaneNode& node) { return node.Value("select count(*) from Users where Attribute = 'Kept'"); };
        EXPECT_EQ(kept(master), "20");
        EXPECT_EQ(kept(slave), "20");
        ASSERT_TRUE(WaitForRole(master, "Master", "Synchronized", limit)) << master.LogTail();
        for (CBrevaneNode* node : {&master, &slave}) {
            EXPECT_EQ(node->Value("select Value from Users where UserId = 50"), "master") << node->Address();
            EXPECT_EQ(node->Value("select count(*) from Users where UserId = 40"), "0") << node->Address();
        }
        // The event names the server that made the write and the file on it that keeps it whole.
        const std::string place = slave.File("SyncUnreplayed.db");
        const std::string refused = "select count(*) from EventHistory where Parameter = 'SyncReplay' and Value = 'Failed' and "
                                    "ObjectType = 'system' and Description like '%values (50,%' and Description like '%(" + slave.Address() +
                                    ")%' and Description like '%" + place + "%'";
        EXPECT_TRUE(WaitFor([&] { return master.HistoryValue(refused) == "1"; }, std::chrono::seconds(10)))
            << master.HistoryValue(refused);
        EXPECT_EQ(QueryScalar(place, "select Statements from UnreplayedWrites"),
                  "insert into Users (UserId, Attribute, Value) values (50, 'Conflict', 'slave')");
        EXPECT_EQ(master.HistoryValue("select count(*) from EventHistory where Parameter = 'SyncReplay'"), "1");
        EXPECT_NE(slave.LogText().find("could not be made there"), std::string::npos);
        EXPECT_TRUE(WaitFor([&] { return Dump(slave) == Dump(master); }, std::chrono::seconds(10)));
    }

    uint16_t linkPort = 0;
    std::vector<std::unique_ptr<CBrevaneNode>> nodes;
};
