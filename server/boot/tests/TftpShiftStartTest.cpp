// A shift start: many real clients at once, requests repeated before the answer came, and one host
// that sends requests it never follows up, against both servers.
#include "ChildProcess.h"
#include "TftpFixture.h"
#include "platform/UniqueFd.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <filesystem>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A UDP socket of a client at the address, on a port of its own.
CUniqueFd ClientSocket(const std::string& address)
{
    CUniqueFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, address.c_str(), &local.sin_addr);
    EXPECT_EQ(bind(fd.Get(), reinterpret_cast<sockaddr*>(&local), sizeof local), 0) << address;
    return fd;
}

void SendReadRequest(int fd, uint16_t port, const std::string& name)
{
    std::string packet("\0\1", 2);
    for (const std::string& text : {name, std::string("octet"), std::string("blksize"), std::string("1024")})
        packet += text + '\0';
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&server), sizeof server);
}

// The ports that sent anything to the socket within the time.
std::set<uint16_t> AnsweringPorts(int fd, std::chrono::milliseconds within)
{
    std::set<uint16_t> ports;
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return ports;
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, int(left.count())) <= 0) continue;
        uint8_t buffer[2048];
        sockaddr_in from{};
        socklen_t size = sizeof from;
        if (recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size) > 0)
            ports.insert(ntohs(from.sin_port));
    }
}

class TftpShiftStart : public TftpFixture, public ::testing::WithParamInterface<bool>
{
protected:
    // curl from its own loopback address, as a terminal; false when it failed or ran out of time.
    bool Curl(uint16_t port, const std::string& from, const std::string& remote, const std::string& local,
              int seconds)
    {
        std::filesystem::remove(local);
        return RunChild({"curl", "-sS", "--fail", "--interface", from, "--tftp-blksize", "1428", "-o", local,
                         "tftp://127.0.0.1:" + std::to_string(port) + "/" + remote},
                        seconds) == 0;
    }
    void WaitUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    }

    CScratchDir downloads;
};

// Thirty terminals fetch a multi-megabyte file at once: each gets it whole through one transfer,
// and every transfer has ended by the time the last client is through.
TEST_P(TftpShiftStart, ThirtyCurlClientsEachGetTheFileThroughOneTransfer)
{
    const Bytes file = Pattern(3 * 1024 * 1024 + 321, 5);
    WriteFile("shift.img", file);
    CTempSettings defaults("TftpBindAddress=127.0.0.1\nTftpPort=0\n");
    const uint16_t port = Start(GetParam());
    ASSERT_NE(port, 0);
    constexpr int kClients = 30;
    std::vector<std::thread> clients;
    std::vector<char> ok(kClients, 0);
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&, i] {
            ok[size_t(i)] = Curl(port, "127.0.0." + std::to_string(10 + i), "shift.img",
                                 downloads.File("out" + std::to_string(i)), 120);
        });
    for (std::thread& client : clients) client.join();
    for (int i = 0; i < kClients; ++i) {
        EXPECT_TRUE(ok[size_t(i)]) << "client " << i;
        EXPECT_TRUE(ReadFileBytes(downloads.File("out" + std::to_string(i))) == file) << "client " << i;
    }
    EXPECT_EQ(server->TransfersStarted(), uint64_t(kClients));
    WaitUntil([this] { return server->RunningTransfers() == 0; });
    EXPECT_EQ(server->RunningTransfers(), 0);
}

// A request sent again from the same port before the answer came is the running transfer's: one
// transfer, answering from one port.
TEST_P(TftpShiftStart, ARepeatedRequestIsTheRunningTransfersRequest)
{
    WriteFile("plain.bin", Pattern(50 * 1024));
    LoadFirmware();
    const uint16_t port = Start(GetParam());
    for (const char* name : {"plain.bin", "firmware.vyx"}) {
        const uint64_t before = server->TransfersStarted();
        CUniqueFd client = ClientSocket("127.0.0.1");
        for (int i = 0; i < 4; ++i) SendReadRequest(client.Get(), port, name);
        EXPECT_EQ(AnsweringPorts(client.Get(), 500ms).size(), 1u) << name;
        EXPECT_EQ(server->TransfersStarted() - before, 1u) << name;
    }
}

// One host sends far more requests than it follows up; the others are served at once, and the
// unanswered requests hold no count of the firmware lock.
TEST_P(TftpShiftStart, AHostOfUnansweredRequestsHoldsOffNobody)
{
    LoadFirmware(1000);
    CTempSettings slowPeers("TftpBindAddress=127.0.0.1\nTftpPort=0\nMaxTftpWaitingPerAddress=8\n");
    const uint16_t port = Start(GetParam());
    std::vector<CUniqueFd> stalled;
    for (int i = 0; i < 120; ++i) {
        stalled.push_back(ClientSocket("127.0.0.9"));
        SendReadRequest(stalled.back().Get(), port, "firmware.vyx");
    }
    WaitUntil([this] { return server->TransfersStarted() >= 8; });
    EXPECT_EQ(server->RunningTransfers(), 8);
    {
        // A look at the image at the request is brief; only a first ACK takes a count for good.
        std::vector<std::unique_ptr<CFirmwareReader>> readers;
        for (int i = 0; i < FirmwareLock::kCounts; ++i) {
            readers.push_back(std::make_unique<CFirmwareReader>(firmware, "firmware.vyx", 100));
            ASSERT_TRUE(readers.back()->Acquired()) << "count " << i;
        }
    }
    // Within one retry interval of a terminal (2 s).
    EXPECT_TRUE(Curl(port, "127.0.0.20", "firmware.vyx", downloads.File("firmware"), 2));
    EXPECT_TRUE(ReadFileBytes(downloads.File("firmware")) == firmwareBytes);
    EXPECT_EQ(server->TransfersStarted(), 8u + 1u);
}

INSTANTIATE_TEST_SUITE_P(BothServers, TftpShiftStart, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "MulticastCapable" : "Unicast"; });

}  // namespace
