// The multicast-capable server's sessions, in a network namespace of the test's own: shared streams,
// hand-over, repeated requests, server addresses, smart multicast, failed masters and the join race.
#include "NetworkNamespace.h"
#include "TftpFixture.h"
#include "TftpSimulator.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

namespace {

class TftpMulticast : public TftpFixture
{
protected:
    static constexpr const char* kGroup =
        ", MulticastAddress = '239.7.7.7', MulticastPort = 17580, MaxFirmwarePacketSize = 2044";

    void SetUp() override
    {
        TftpFixture::SetUp();
        space.emplace();
        if (!space->Error().empty()) GTEST_SKIP() << space->Error();
        file = Pattern(60 * 1024 + 100, 7);
        WriteFile("boot.img", file);
        port = Start(true, kGroup);
        ASSERT_NE(port, 0);
    }
    void TearDown() override
    {
        TftpFixture::TearDown();
        space.reset();
    }

    // A terminal at 127.0.0.<host> asking for the file by multicast through serverAddress.
    static tftpsim::ClientSpec Terminal(int host, const std::string& serverAddress = "127.0.0.1")
    {
        tftpsim::ClientSpec spec;
        spec.fileName = "boot.img";
        spec.sourceAddress = "127.0.0." + std::to_string(host);
        spec.interfaceAddress = serverAddress;
        spec.options = {{"blksize", "1024"}, {"multicast", ""}, {"server", serverAddress}};
        spec.retransmitMs = 300;
        spec.giveUpMs = 3000;
        return spec;
    }
    std::vector<tftpsim::ClientResult> Run(const std::vector<tftpsim::ClientSpec>& specs)
    {
        auto results = tftpsim::RunClients("127.0.0.1", port, specs);
        WaitForTransfers();
        return results;
    }
    // A terminal's request was taken in: every request gets its boot status once it is listed.
    bool HasStatusOf(const std::string& address)
    {
        const auto lines = records.Get(records.bootStatus);
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.rfind(address + " ", 0) == 0; });
    }
    void ExpectWhole(const tftpsim::ClientResult& result, const std::string& who)
    {
        EXPECT_TRUE(result.ok) << who << ": " << result.failure << " " << result.errorMessage;
        EXPECT_EQ(result.sha256, tftpsim::Sha256Hex(file)) << who;
    }

    // Set before the server starts, so that its threads are inside.
    std::optional<CNetworkNamespace> space;
    Bytes file;
    uint16_t port = 0;
};

// The second terminal joins the first one's stream (m_master 0, no DATA of its own thread), gets the
// master's part when the first is through, and the stream restarts where it needs it.
TEST_F(TftpMulticast, TwoTerminalsShareOneStreamAndTheMasterRoleIsHandedOver)
{
    // The first terminal holds its ACK a few blocks in until the second is in the group, so the
    // second joins in the middle of the stream; a held master is not taken for a failed one.
    TftpTimings timings = ShortTftpTimings();
    timings.sendTimeoutMs = int(HangBound(5).count());
    server.reset();
    port = Start(true, kGroup, timings);
    auto first = Terminal(2), second = Terminal(3);
    first.giveUpMs = second.giveUpMs = int(HangBound().count());
    first.ackPauseMs = 10;
    std::atomic<bool> holding{false}, joined{false};
    first.holdAfterBlocks = 5;
    first.holdUntil = [&] {
        holding = true;
        return joined.load();
    };
    second.joined = [&] { joined = true; };
    tftpsim::ClientResult firstResult;
    std::thread firstClient([&] { firstResult = tftpsim::RunClients("127.0.0.1", port, {first})[0]; });
    WaitUntil([&] { return holding.load(); });
    const auto results = Run({second});
    firstClient.join();
    ExpectWhole(firstResult, "first");
    ExpectWhole(results[0], "second");
    EXPECT_EQ(firstResult.masterValues, std::vector<std::string>{"1"});
    EXPECT_EQ(results[0].masterValues, (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(tftpsim::OackValue(results[0], "m_addr"), "239.7.7.7");
    EXPECT_EQ(tftpsim::OackValue(results[0], "tsize"), std::to_string(file.size()));
    EXPECT_GT(results[0].groupDataPackets, 0);
    EXPECT_EQ(server->Sessions().SessionCount(), 0u);
    EXPECT_TRUE(records.Get(records.multicastFailures).empty());
}

TEST_F(TftpMulticast, ARepeatedRequestIsServedByUnicast)
{
    // Nothing here waits out a retry: the server's and the terminals' waits only catch a hang.
    server.reset();
    port = Start(true, kGroup, PatientTftpTimings());
    auto first = Terminal(2), repeating = Terminal(3);
    first.giveUpMs = repeating.giveUpMs = int(HangBound().count());
    first.ackPauseMs = 10;
    repeating.startDelayMs = 100;
    repeating.restartAfterBlocks = 5;
    const auto results = Run({first, repeating});
    ExpectWhole(results[0], "first");
    ExpectWhole(results[1], "repeating");
    // The repeated request's OACK has no multicast pairs.
    EXPECT_FALSE(results[1].multicast);
    EXPECT_EQ(tftpsim::OackValue(results[1], "blksize"), "1024");
}

// Two server addresses make two streams, each with its own master; the MTU of the adapter that owns
// the address bounds the block size.
TEST_F(TftpMulticast, TwoServerAddressesMakeTwoSessions)
{
    auto local = Terminal(2), viaInterface = Terminal(3, CNetworkNamespace::kMtuAddress);
    local.options[0].second = viaInterface.options[0].second = "8192";
    local.ackPauseMs = viaInterface.ackPauseMs = 5;
    const auto results = Run({local, viaInterface});
    ExpectWhole(results[0], "127.0.0.1");
    ExpectWhole(results[1], CNetworkNamespace::kMtuAddress);
    EXPECT_EQ(results[0].masterValues, std::vector<std::string>{"1"});
    EXPECT_EQ(results[1].masterValues, std::vector<std::string>{"1"});
    EXPECT_EQ(tftpsim::OackValue(results[0], "blksize"), "2044");
    EXPECT_EQ(tftpsim::OackValue(results[1], "blksize"), "1432");
}

// With smart multicast a stream of one client goes to its own address, not to the group.
TEST_F(TftpMulticast, ALoneClientIsSentToByUnicast)
{
    const auto result = Run({Terminal(2)})[0];
    ExpectWhole(result, "lone");
    EXPECT_TRUE(result.multicast);
    EXPECT_EQ(result.groupDataPackets, 0);
    EXPECT_GE(result.dataPackets, int(file.size() / 1024 + 1));
}

// A master that falls silent while others wait is recorded; the next gets the stream; the failed
// one's next request is served by unicast.
TEST_F(TftpMulticast, AFailedMasterIsRecordedAndThenServedByUnicast)
{
    // Long enough that the master is still being served when the other terminal has joined.
    file = Pattern(1024 * 1024 + 100, 9);
    WriteFile("boot.img", file);
    auto failing = Terminal(2), waiting = Terminal(3);
    failing.stopAfterBlocks = 4;
    failing.silentWhen = [this] { return HasStatusOf("127.0.0.3"); };
    failing.giveUpMs = 500;
    failing.ackPauseMs = 20;
    waiting.giveUpMs = 5000;
    // The other terminal asks once the first owns the stream, so that the first is its master.
    tftpsim::ClientResult failed;
    std::thread first([&] { failed = tftpsim::RunClients("127.0.0.1", port, {failing})[0]; });
    WaitUntil([this] { return server->Sessions().SessionCount() != 0; });
    const auto results = Run({waiting});
    first.join();
    EXPECT_FALSE(failed.ok);
    ExpectWhole(results[0], "waiting");
    EXPECT_EQ(records.Get(records.multicastFailures), std::vector<std::string>{"127.0.0.2"});
    EXPECT_EQ(records.Get(records.history), std::vector<std::string>{"TFTP of file 'boot.img' to client '127.0.0.2' failed"});

    const auto again = Run({Terminal(2)})[0];
    ExpectWhole(again, "again");
    EXPECT_FALSE(again.multicast);
}

// A terminal that asks just as the owner of the stream finds its list empty is still served:
// either within that stream or in a new one.
TEST_F(TftpMulticast, AJoinerRacingTheOwnersEndIsServed)
{
    file = Pattern(3 * 1024 + 1, 8);
    WriteFile("boot.img", file);
    for (int delay = 0; delay < 40; delay += 2) {
        auto owner = Terminal(2), joiner = Terminal(3);
        joiner.startDelayMs = delay;
        const auto results = Run({owner, joiner});
        ExpectWhole(results[0], "owner, delay " + std::to_string(delay));
        ExpectWhole(results[1], "joiner, delay " + std::to_string(delay));
    }
    EXPECT_EQ(server->Sessions().SessionCount(), 0u);
}

}  // namespace
