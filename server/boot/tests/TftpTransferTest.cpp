// Transfers of both servers against clients that misbehave: strangers, silence, duplicate ACKs, a
// firmware load in progress, too many requests; and the listener's restarts.
#include "TftpFixture.h"
#include "TftpSimulator.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <optional>

namespace {

using namespace std::chrono_literals;

class TftpTransfers : public TftpFixture, public ::testing::WithParamInterface<bool>
{
protected:
    // Every count of the firmware lock is free again.
    bool FirmwareLockFree()
    {
        std::vector<std::unique_ptr<CFirmwareReader>> readers;
        for (int i = 0; i < FirmwareLock::kCounts; ++i) {
            readers.push_back(std::make_unique<CFirmwareReader>(firmware, "firmware.vyx", 0));
            if (!readers.back()->Acquired()) return false;
        }
        return true;
    }
};

TEST_P(TftpTransfers, AStrangersPacketGetsError5AndTheTransferCompletes)
{
    const Bytes plain = Pattern(20 * 512 + 7);
    WriteFile("plain.bin", plain);
    const uint16_t port = Start(GetParam());
    tftpsim::ClientSpec spec;
    spec.fileName = "plain.bin";
    spec.foreignAck = true;
    const auto result = tftpsim::RunClients("127.0.0.1", port, {spec})[0];
    EXPECT_TRUE(result.ok) << result.failure;
    EXPECT_TRUE(result.foreignRejected);
    EXPECT_EQ(result.sha256, tftpsim::Sha256Hex(plain));
}

// Duplicate ACKs and the ACK of the OACK resend nothing: N blocks cost N DATA packets.
TEST_P(TftpTransfers, NBlocksCostNDataPackets)
{
    LoadFirmware();
    const size_t blocks = firmwareBytes.size() / 1024 + 1;
    const uint16_t port = Start(GetParam());
    tftpsim::ClientSpec plain, duplicates;
    plain.fileName = duplicates.fileName = "firmware.vyx";
    plain.options = duplicates.options = {{"blksize", "1024"}};
    duplicates.duplicateAcks = true;
    for (const auto& result : tftpsim::RunClients("127.0.0.1", port, {plain, duplicates})) {
        EXPECT_TRUE(result.ok) << result.failure;
        EXPECT_EQ(result.data, firmwareBytes);
        EXPECT_EQ(size_t(result.dataPackets), blocks);
    }
    WaitForTransfers();
    // The multicast-capable server: "Downloading" while it sends, "Booting" once each is through
    // (written after the transfer, and a status that waits gives way to a newer one of its address).
    if (GetParam()) {
        EXPECT_TRUE(WaitUntil([this] {
            const auto status = records.Get(records.bootStatus);
            return !status.empty() && status.back() == "127.0.0.1 Booting 20";
        }));
        for (const std::string& line : records.Get(records.bootStatus))
            EXPECT_TRUE(line == "127.0.0.1 Downloading 15" || line == "127.0.0.1 Booting 20") << line;
    } else {
        EXPECT_TRUE(records.Get(records.bootStatus).empty());
    }
}

TEST_P(TftpTransfers, AClientThatFallsSilentEndsTheTransferAndGivesTheFirmwareBack)
{
    LoadFirmware();
    const uint16_t port = Start(GetParam());
    tftpsim::ClientSpec spec;
    spec.fileName = "firmware.vyx";
    spec.stopAfterBlocks = 3;
    spec.giveUpMs = 500;
    const auto result = tftpsim::RunClients("127.0.0.1", port, {spec})[0];
    EXPECT_FALSE(result.ok);
    WaitForTransfers();
    EXPECT_EQ(server->RunningTransfers(), 0);
    EXPECT_TRUE(FirmwareLockFree());
    // The unicast server records nothing; the multicast-capable one a failed download.
    EXPECT_EQ(records.Get(records.history),
              GetParam() ? std::vector<std::string>{"Firmware download to client '127.0.0.1' failed"}
                         : std::vector<std::string>{});
}

// While a load holds the firmware lock, the OACK keeps the terminal waiting; then the unicast
// server gives up silently and the multicast-capable one with an error.
TEST_P(TftpTransfers, WhileTheFirmwareLoadsTheOackKeepsTheTerminalWaiting)
{
    LoadFirmware();
    const uint16_t port = Start(GetParam());
    std::optional<FirmwareLock::Exclusive> loading;
    loading.emplace(firmware.Lock());
    tftpsim::ClientSpec spec;
    spec.fileName = "firmware.vyx";
    spec.options = {{"blksize", "1024"}};
    // The unicast server ends silently, so the client ends on this silence: long enough that a busy
    // machine's slow answer is not taken for the end.
    spec.giveUpMs = static_cast<int>(TestTime(5s).count());
    const auto result = tftpsim::RunClients("127.0.0.1", port, {spec})[0];
    WaitForTransfers();
    loading.reset();
    // One after each wait but the last; the unicast server sent its OACK before it began to wait.
    const int waits = ShortTftpTimings().lockWaits;
    EXPECT_EQ(result.oackPackets, GetParam() ? waits - 1 : waits);
    EXPECT_EQ(result.errorCode, GetParam() ? 4 : -1);
    EXPECT_TRUE(FirmwareLockFree());
}

TEST_P(TftpTransfers, RequestsAboveMaxTftpTransfersAreDroppedWithOneLogLine)
{
    CTempSettings limited("TftpBindAddress=127.0.0.1\nTftpPort=0\nMaxTftpTransfers=1\n");
    WriteFile("plain.bin", Pattern(4 * 512));
    const uint16_t port = Start(GetParam());
    tftpsim::ClientSpec slow, dropped;
    slow.fileName = dropped.fileName = "plain.bin";
    slow.ackPauseMs = 150;
    dropped.startDelayMs = 100;
    dropped.giveUpMs = 300;
    const auto results = tftpsim::RunClients("127.0.0.1", port, {slow, dropped, dropped, dropped});
    EXPECT_TRUE(results[0].ok) << results[0].failure;
    for (size_t i = 1; i < results.size(); ++i) {
        EXPECT_EQ(results[i].failure, "timeout");
        EXPECT_EQ(results[i].oackPackets + results[i].dataPackets, 0);
    }
    const auto log = records.Get(records.eventLog);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("MaxTftpTransfers"), std::string::npos) << log[0];
}

INSTANTIATE_TEST_SUITE_P(BothServers, TftpTransfers, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "MulticastCapable" : "Unicast"; });

using TftpFailureRecords = TftpFixture;

// The multicast-capable server records each failed download. While those records wait (a busy
// history database, or its master far away), the transfers that failed keep their places: no more
// transfer threads run than MaxTftpTransfers, and a further request is dropped, not given a thread
// that would wait behind them. Peers that never answer, as spoofed requests make them: each ask
// for a file of its own, so that no stream is shared.
TEST_F(TftpFailureRecords, TransferThreadsStayWithinMaxTftpTransfersWhileRecordsWait)
{
    CTempSettings limited("TftpBindAddress=127.0.0.1\nTftpPort=0\nMaxTftpTransfers=4\nMaxTftpSharePerAddress=100\n");
    constexpr int kPlaces = 4;
    for (int i = 0; i <= 2 * kPlaces; ++i) WriteFile("f" + std::to_string(i), Pattern(3000, uint32_t(i)));
    const std::vector<std::pair<std::string, std::vector<std::string>>> rows = {
        {"a lone peer", {"blksize", "512"}}, {"a stream's master", {"blksize", "512", "multicast", ""}}};
    const auto droppedLines = [this] {
        const auto log = records.Get(records.eventLog);
        return std::count_if(log.begin(), log.end(),
                             [](const std::string& line) { return line.find("MaxTftpTransfers") != std::string::npos; });
    };
    for (const auto& [name, options] : rows) {
        SCOPED_TRACE(name);
        const uint16_t port = Start(true);
        ASSERT_NE(port, 0);
        records.HoldHistory(true);
        const size_t recorded = records.Get(records.history).size();
        const auto dropped = droppedLines();
        std::vector<CUniqueFd> silent;
        const auto request = [&](int file) {
            silent.push_back(ClientSocket("127.0.0.1"));
            SendReadRequest(silent.back().Get(), port, "f" + std::to_string(file), options);
        };
        for (int i = 0; i < kPlaces; ++i) request(i);
        ASSERT_TRUE(WaitUntil([&] { return records.HeldHistoryWrites() == kPlaces; }));
        // Requests are taken in order: once one is dropped, any before it that took a place has
        // started its thread. One more than there are places, so that one is dropped either way.
        for (int i = kPlaces; i <= 2 * kPlaces; ++i) request(i);
        ASSERT_TRUE(WaitUntil([&] { return droppedLines() > dropped; }));
        EXPECT_EQ(server->TransfersStarted(), uint64_t(kPlaces));
        EXPECT_EQ(server->RunningTransfers(), kPlaces);
        // Released, the records are written (requests read only now may start transfers of their own).
        records.HoldHistory(false);
        EXPECT_TRUE(WaitUntil([&] { return records.Get(records.history).size() - recorded >= size_t(kPlaces); }));
        server.reset();
    }
}

using TftpListener = TftpFixture;

// Switching EnableMulticast replaces the listener; a transfer already running finishes.
TEST_F(TftpListener, SwitchingModeReplacesTheListenerAndTransfersFinish)
{
    const Bytes plain = Pattern(30 * 512);
    WriteFile("plain.bin", plain);
    uint16_t port = Start(false);
    std::optional<tftpsim::ClientResult> running;
    std::thread client([&] {
        tftpsim::ClientSpec spec;
        spec.fileName = "plain.bin";
        spec.ackPauseMs = 20;
        running = tftpsim::RunClients("127.0.0.1", port, {spec})[0];
    });
    std::this_thread::sleep_for(100ms);
    Sql("update BrevaneConfig set EnableMulticast = 1");
    Housekeeping(true);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!server->ListenerRestartDue() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    Housekeeping(false);
    ASSERT_TRUE(server->Settings().EnableMulticast());
    CTempSettings samePort("TftpBindAddress=127.0.0.1\nTftpPort=" + std::to_string(port) + "\n");
    port = WaitForPort();
    client.join();
    ASSERT_TRUE(running && running->ok) << (running ? running->failure : "");
    EXPECT_EQ(running->data, plain);
    // The new listener is the multicast-capable one: no OACK without options.
    tftpsim::ClientSpec spec;
    spec.fileName = "plain.bin";
    const auto after = tftpsim::RunClients("127.0.0.1", port, {spec})[0];
    EXPECT_TRUE(after.ok);
    EXPECT_EQ(after.oackPackets, 0);
}

// A port that is taken: one error, retries ever more slowly, and service once it is free.
TEST_F(TftpListener, ATakenPortIsRetriedWithBackOffAndOneError)
{
    CUniqueFd holder(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(holder.Get(), reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(getsockname(holder.Get(), reinterpret_cast<sockaddr*>(&address), &size), 0);
    const uint16_t taken = ntohs(address.sin_port);
    CTempSettings takenPort("TftpBindAddress=127.0.0.1\nTftpPort=" + std::to_string(taken) + "\n");
    WriteFile("plain.bin", Pattern(100));
    Sql("update BrevaneConfig set EnableMulticast = 0");
    server = std::make_unique<CTftpServer>(firmware, records, install, ShortTftpTimings());
    server->StartTftpThread(config, true);

    const auto start = std::chrono::steady_clock::now();
    int starts = 1;
    while (std::chrono::steady_clock::now() - start < 1500ms) {
        if (server->ListenerRestartDue()) {
            server->StartTftpThread(config, false);
            ++starts;
        }
        std::this_thread::sleep_for(10ms);
    }
    // At 0 and 1 s; the next after 2 s more.
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(records.Get(records.eventLog),
              std::vector<std::string>{"1 Cannot bind to port " + std::to_string(taken)});
    holder.Reset();
    const auto freed = std::chrono::steady_clock::now();
    while (server->ListenerPort() == 0 && std::chrono::steady_clock::now() - freed < 6s) {
        if (server->ListenerRestartDue()) server->StartTftpThread(config, false);
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(server->ListenerPort(), taken);
    tftpsim::ClientSpec spec;
    spec.fileName = "plain.bin";
    EXPECT_TRUE(tftpsim::RunClients("127.0.0.1", taken, {spec})[0].ok);
}

}  // namespace
