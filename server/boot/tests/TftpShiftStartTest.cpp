// A shift start: many real clients at once, requests repeated before the answer came, and one host
// that sends requests it never follows up, against both servers.
#include "ChildProcess.h"
#include "TftpFixture.h"
#include "platform/UniqueFd.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

using ::SendReadRequest;

void SendReadRequest(int fd, uint16_t port, const std::string& name)
{
    SendReadRequest(fd, port, name, {"blksize", "1024"});
}

// A read request without options, as a plain client sends it.
void SendPlainReadRequest(int fd, uint16_t port, const std::string& name) { SendReadRequest(fd, port, name, {}); }

// Receives a file in 512-byte blocks, acknowledging each; an OACK gets ACK 0 when answerOack is set
// (a client that asked for options), else it goes unanswered, as a client that asked none ignores
// it. The last ACK is out when it returns. ports gets every port that sent DATA. Empty after a hang,
// or once givenUp holds.
Bytes ReadToEnd(int fd, std::set<uint16_t>& ports, bool answerOack = false,
                const std::function<bool()>& givenUp = {})
{
    Bytes data;
    uint16_t expected = 1;
    const auto deadline = std::chrono::steady_clock::now() + HangBound();
    while (std::chrono::steady_clock::now() < deadline && !(givenUp && givenUp())) {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, 100) <= 0) continue;
        uint8_t buffer[2048];
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t got = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
        if (got >= 2 && buffer[1] == 6 && answerOack && expected == 1) {
            const uint8_t ack[4] = {0, 4, 0, 0};
            sendto(fd, ack, sizeof ack, 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
            continue;
        }
        if (got < 4 || buffer[1] != 3) continue;
        ports.insert(ntohs(from.sin_port));
        const uint16_t block = uint16_t(buffer[2] << 8 | buffer[3]);
        if (block != expected) continue;
        data.insert(data.end(), buffer + 4, buffer + got);
        const uint8_t ack[4] = {0, 4, buffer[2], buffer[3]};
        sendto(fd, ack, sizeof ack, 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
        ++expected;
        if (got - 4 < 512) return data;
    }
    return {};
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
    static int HangSeconds() { return int(HangBound().count() / 1000); }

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
                                 downloads.File("out" + std::to_string(i)), 4 * HangSeconds());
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

// How the peers of a stalling host behave once they have sent their request.
enum class Stall
{
    NeverAck,
    AckOnceThenSilent,
    AckSlowly,
    // The OACK at once, each block only after a pause inside the retry interval: slow, never stalled.
    AckLate,
};

// Peers that stall, each on a socket of its own at its host's address: they answer nothing, only
// the server's first packet, or every packet after a pause well inside the server's retry
// interval (late: the pause of AckLate). Each sends its read request (1024-byte blocks) when told;
// all fall silent when destroyed. What each receives in order is kept.
class CStallingPeers
{
public:
    static constexpr size_t kBlockSize = 1024;

    CStallingPeers(Stall stall, const std::vector<std::string>& hosts, size_t perHost,
                   std::chrono::milliseconds late = std::chrono::milliseconds(PatientTftpTimings().sendTimeoutMs / 2))
        : m_stall(stall), m_late(late)
    {
        for (const std::string& host : hosts)
            for (size_t i = 0; i < perHost; ++i) m_sockets.push_back(ClientSocket(host));
        m_received.resize(m_sockets.size());
        m_thread = std::thread([this] { Run(); });
    }
    ~CStallingPeers()
    {
        m_stop = true;
        m_thread.join();
    }
    void Request(size_t peer, uint16_t port) { SendReadRequest(m_sockets[peer].Get(), port, "firmware.vyx"); }
    // Peers that have their file's last block.
    size_t Done()
    {
        std::lock_guard lock(m_mutex);
        return size_t(std::count_if(m_received.begin(), m_received.end(), [](const Received& r) { return r.done; }));
    }
    Bytes Data(size_t peer)
    {
        std::lock_guard lock(m_mutex);
        return m_received[peer].data;
    }

private:
    struct Received
    {
        Bytes data;
        bool done = false;
    };
    struct Due
    {
        size_t peer;
        sockaddr_in to;
        uint16_t block;
        std::chrono::steady_clock::time_point at;
    };
    void Ack(size_t peer, const sockaddr_in& to, uint16_t block)
    {
        const uint8_t ack[4] = {0, 4, uint8_t(block >> 8), uint8_t(block)};
        sendto(m_sockets[peer].Get(), ack, sizeof ack, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    void Run()
    {
        std::vector<pollfd> entries;
        for (const CUniqueFd& socket : m_sockets) entries.push_back({socket.Get(), POLLIN, 0});
        std::vector<char> answered(m_sockets.size(), 0);
        std::vector<Due> due;
        while (!m_stop) {
            // Each ACK goes when it is due, not up to a poll period late.
            auto wake = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
            for (const Due& next : due) wake = std::min(wake, next.at);
            const auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                wake - std::chrono::steady_clock::now() + std::chrono::microseconds(999));
            poll(entries.data(), entries.size(), int(std::max<int64_t>(waitMs.count(), 0)));
            const auto now = std::chrono::steady_clock::now();
            for (size_t peer = 0; peer < entries.size(); ++peer) {
                if (!(entries[peer].revents & POLLIN)) continue;
                uint8_t buffer[2048];
                sockaddr_in from{};
                socklen_t size = sizeof from;
                const ssize_t got = recvfrom(entries[peer].fd, buffer, sizeof buffer, 0,
                                             reinterpret_cast<sockaddr*>(&from), &size);
                // An OACK is answered with ACK 0, a DATA with its number.
                if (got < 4 || (buffer[1] != 3 && buffer[1] != 6)) continue;
                const uint16_t block = buffer[1] == 3 ? uint16_t(buffer[2] << 8 | buffer[3]) : 0;
                if (block != 0) Keep(peer, block, buffer + 4, size_t(got - 4));
                if (m_stall == Stall::AckOnceThenSilent && !answered[peer]) {
                    answered[peer] = 1;
                    Ack(peer, from, block);
                } else if (m_stall == Stall::AckSlowly) {
                    due.push_back({peer, from, block, now + kSlowAck});
                } else if (m_stall == Stall::AckLate) {
                    if (buffer[1] == 6)
                        Ack(peer, from, block);
                    else
                        due.push_back({peer, from, block, now + m_late});
                }
            }
            for (auto it = due.begin(); it != due.end();) {
                if (it->at > now) {
                    ++it;
                    continue;
                }
                Ack(it->peer, it->to, it->block);
                it = due.erase(it);
            }
        }
    }

    void Keep(size_t peer, uint16_t block, const uint8_t* data, size_t size)
    {
        std::lock_guard lock(m_mutex);
        Received& received = m_received[peer];
        if (received.done || block != received.data.size() / kBlockSize + 1) return;
        received.data.insert(received.data.end(), data, data + size);
        received.done = size < kBlockSize;
    }

    // Well inside the patient retry interval (3 s).
    static constexpr std::chrono::milliseconds kSlowAck{500};
    const Stall m_stall;
    const std::chrono::milliseconds m_late;
    std::vector<CUniqueFd> m_sockets;
    std::mutex m_mutex;
    std::vector<Received> m_received;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

struct StallCase
{
    std::string name;
    Stall stall;
    int hosts;
    int requestsPerHost;
    // What each stalling host holds once all its requests are in: its share of MaxTftpTransfers (50)
    // and of the firmware lock's counts (10), and no more than 8 transfers waiting for a first ACK.
    TftpAddressLoad held;
    // AckLate: the pause before each ACK, of the retry interval.
    double late = 0.5;
};

const std::vector<StallCase> kStallCases = {
    {"never ACK", Stall::NeverAck, 1, 120, {8, 8, 0}},
    {"ACK once then silent", Stall::AckOnceThenSilent, 1, 120, {50, 0, 10}},
    {"ACK slowly", Stall::AckSlowly, 1, 120, {50, 0, 10}},
    // Ten hosts whose stalled transfers hold every count: one of them gives its count to the client.
    {"ten hosts ACK once", Stall::AckOnceThenSilent, 10, 10, {10, 0, 10}},
    // Ten hosts whose slow transfers hold every count: the one that has held its count longest
    // gives it to the client, and goes on at its own pace, however late its peer's ACKs are.
    {"ten hosts ACK each block late", Stall::AckLate, 10, 10, {10, 0, 10}},
    {"ten hosts ACK each block just under a quarter of the retry interval", Stall::AckLate, 10, 10, {10, 0, 10}, 0.22},
};

uint32_t Address(const std::string& dotted)
{
    in_addr address{};
    inet_pton(AF_INET, dotted.c_str(), &address);
    return address.s_addr;
}

// Hosts that stall at any stage of their transfers hold no more than their share, and a terminal at
// another address gets the firmware before any stalled transfer's retry time is out. The requests
// go 8 at a time, each batch once the last is answered (when the host answers at all).
TEST_P(TftpShiftStart, StallingHostsHoldOnlyTheirShareAndHoldOffNobody)
{
    LoadFirmware(1000);
    for (const StallCase& c : kStallCases) {
        SCOPED_TRACE(c.name);
        CTempSettings defaults("TftpBindAddress=127.0.0.1\nTftpPort=0\n");
        const uint16_t port = Start(GetParam(), "", PatientTftpTimings());
        ASSERT_NE(port, 0);
        std::vector<std::string> hosts;
        for (int host = 0; host < c.hosts; ++host) hosts.push_back("127.0.0." + std::to_string(30 + host));
        CStallingPeers peers(c.stall, hosts, size_t(c.requestsPerHost),
                             std::chrono::milliseconds(int(PatientTftpTimings().sendTimeoutMs * c.late)));
        uint64_t admitted = 0;
        for (int host = 0; host < c.hosts; ++host) {
            const uint32_t address = Address(hosts[size_t(host)]);
            for (int sent = 0; sent < c.requestsPerHost;) {
                const int batch = std::min(8, c.requestsPerHost - sent);
                for (int i = 0; i < batch; ++i) peers.Request(size_t(host * c.requestsPerHost + sent + i), port);
                sent += batch;
                admitted = std::min<uint64_t>(admitted + uint64_t(batch), uint64_t(host + 1) * uint64_t(c.held.transfers));
                if (c.stall == Stall::NeverAck && sent > 8) continue;
                WaitUntil([&] {
                    return server->TransfersStarted() == admitted &&
                           server->AddressLoad(address).waiting == c.held.waiting;
                });
            }
        }
        for (const std::string& host : hosts)
            EXPECT_TRUE(WaitUntil([&] { return server->AddressLoad(Address(host)).units == c.held.units; })) << host;
        for (const std::string& host : hosts) {
            const TftpAddressLoad load = server->AddressLoad(Address(host));
            EXPECT_EQ(load.transfers, c.held.transfers) << host;
            EXPECT_EQ(load.waiting, c.held.waiting) << host;
            // Its own stalled transfers hand their counts on to its waiting ones.
            EXPECT_LE(load.units, c.held.units) << host;
        }
        if (c.stall == Stall::NeverAck) {
            // A look at the image at the request is brief; only a first ACK takes a count for good.
            std::vector<std::unique_ptr<CFirmwareReader>> readers;
            for (int i = 0; i < FirmwareLock::kCounts; ++i) {
                readers.push_back(std::make_unique<CFirmwareReader>(firmware, "firmware.vyx", 100));
                ASSERT_TRUE(readers.back()->Acquired()) << "count " << i;
            }
        }
        const uint64_t started = server->TransfersStarted();
        EXPECT_EQ(started, admitted);
        EXPECT_TRUE(Curl(port, "127.0.0.20", "firmware.vyx", downloads.File("firmware"), HangSeconds()));
        EXPECT_TRUE(ReadFileBytes(downloads.File("firmware")) == firmwareBytes);
        EXPECT_EQ(server->TransfersStarted(), started + 1);
        // Every stalled transfer still runs: none had run out of retries when the client was served.
        for (const std::string& host : hosts)
            EXPECT_EQ(server->AddressLoad(Address(host)).transfers, c.held.transfers) << host;
        server.reset();
    }
}

// The packets that reach the socket before the first DATA, which stays on it: -1 after a hang, else
// the number of OACKs, each answered with ACK 0 as a client that asked for options answers it.
int OacksBeforeFirstData(int fd)
{
    int oacks = 0;
    const auto deadline = std::chrono::steady_clock::now() + HangBound();
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, 100) <= 0) continue;
        uint8_t buffer[2048];
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t got = recvfrom(fd, buffer, sizeof buffer, MSG_PEEK, reinterpret_cast<sockaddr*>(&from), &size);
        if (got >= 2 && buffer[1] == 3) return oacks;
        recv(fd, buffer, sizeof buffer, 0);
        if (got < 2 || buffer[1] != 6) continue;
        ++oacks;
        const uint8_t ack[4] = {0, 4, 0, 0};
        sendto(fd, ack, sizeof ack, 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
    }
    return -1;
}

// Holders of every firmware count whose peers acknowledge each block this late (of the retry
// interval): just under and over a quarter of it (where a lateness rule once drew its line, and
// where a count's turn ends), and just under the whole interval.
const std::vector<std::pair<std::string, double>> kHolderPaces = {
    {"just under a quarter", 0.2}, {"just over a quarter", 0.3}, {"just under the whole", 0.9}};

// A terminal that asks for the firmware while ten hosts' transfers hold every count (each host its
// share) gets its first DATA before any of them is through, and within one retry interval by the
// server's clock: a wait for a count that lasts half an interval sends the OACK again as a
// keep-alive, and the terminal needs two counts in a row (a look at the image, then its data), so
// one OACK alone means both came in time. Every holder still gets its file whole.
TEST_P(TftpShiftStart, AWaitingTerminalGetsTheFirmwareWithinOneRetryIntervalWhateverThePaceOfTheHolders)
{
    TftpTimings timings;
    const int retryMs = int(800 * TestTimeScale());
    timings.answerWaitMs = timings.sendTimeoutMs = retryMs;
    timings.lockWaitMs = retryMs / 2;
    timings.listenWaitMs = 100;
    for (const auto& [name, late] : kHolderPaces) {
        SCOPED_TRACE(name);
        // The holders take some four retry intervals for the file.
        LoadFirmware(uint32_t(10 * (4 / late + 1)));
        // Each host's ten requests go at once.
        CTempSettings defaults("TftpBindAddress=127.0.0.1\nTftpPort=0\nMaxTftpWaitingPerAddress=10\n");
        const uint16_t port = Start(GetParam(), "", timings);
        ASSERT_NE(port, 0);
        std::vector<std::string> hosts;
        for (int host = 0; host < 10; ++host) hosts.push_back("127.0.0." + std::to_string(30 + host));
        CStallingPeers holders(Stall::AckLate, hosts, 10, std::chrono::milliseconds(int(retryMs * late)));
        for (size_t peer = 0; peer < 100; ++peer) holders.Request(peer, port);
        ASSERT_TRUE(WaitUntil([&] {
            int held = 0;
            for (const std::string& host : hosts) held += server->AddressLoad(Address(host)).units;
            return held == FirmwareLock::kCounts;
        }));
        CUniqueFd terminal = ClientSocket("127.0.0.20");
        SendReadRequest(terminal.Get(), port, "firmware.vyx", {"blksize", "512"});
        EXPECT_EQ(OacksBeforeFirstData(terminal.Get()), 1);
        EXPECT_EQ(holders.Done(), 0u);
        std::set<uint16_t> ports;
        EXPECT_TRUE(ReadToEnd(terminal.Get(), ports, true) == firmwareBytes);
        EXPECT_TRUE(WaitUntil([&] { return holders.Done() == 100; }, HangBound()));
        for (size_t peer = 0; peer < 100; ++peer) EXPECT_TRUE(holders.Data(peer) == firmwareBytes) << "holder " << peer;
        server.reset();
    }
}

// A client fetching one file after another from one port (a boot ROM's kernel, then its ramdisk):
// tftp-hpa's session sends each read request once.
TEST_P(TftpShiftStart, ATftpHpaSessionGetsEachFileOnItsFirstRequest)
{
    const std::vector<Bytes> files = {Pattern(3000, 1), Pattern(1024, 2), Pattern(700, 3)};
    std::string script = "trace\nbinary\n";
    for (size_t i = 0; i < files.size(); ++i) {
        WriteFile("file" + std::to_string(i), files[i]);
        script += "get file" + std::to_string(i) + " " + downloads.File("out" + std::to_string(i)) + "\n";
    }
    script += "quit\n";
    WriteFileBytes(downloads.File("script"), Bytes(script.begin(), script.end()));
    const uint16_t port = Start(GetParam());
    ASSERT_NE(port, 0);
    EXPECT_EQ(RunChild({"tftp", "127.0.0.1", std::to_string(port)}, HangSeconds(), downloads.File("script"),
                       downloads.File("trace")),
              0);
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_TRUE(ReadFileBytes(downloads.File("out" + std::to_string(i))) == files[i]) << "file " << i;
    const Bytes trace = ReadFileBytes(downloads.File("trace"));
    const std::string text(trace.begin(), trace.end());
    size_t requests = 0;
    for (size_t at = text.find("sent RRQ"); at != std::string::npos; at = text.find("sent RRQ", at + 1)) ++requests;
    EXPECT_EQ(requests, files.size()) << text;
    EXPECT_EQ(server->TransfersStarted(), files.size());
}

// Raw read requests from one socket, each the moment the last file's last ACK is out: each is
// answered on its first sending, the same file again included; a request sent twice at once while
// its transfer runs starts nothing more.
TEST_P(TftpShiftStart, FilesInARowFromOneSocketAreEachAnsweredOnTheFirstRequest)
{
    const std::map<std::string, Bytes> files = {
        {"a.bin", Pattern(3000, 4)}, {"b.bin", Pattern(1024, 5)}, {"c.bin", Pattern(100, 6)}};
    for (const auto& [name, bytes] : files) WriteFile(name, bytes);
    const uint16_t port = Start(GetParam());
    ASSERT_NE(port, 0);
    for (const std::vector<std::string>& row :
         {std::vector<std::string>{"a.bin", "b.bin"}, std::vector<std::string>{"a.bin", "b.bin", "c.bin"},
          std::vector<std::string>{"c.bin", "c.bin"}}) {
        const uint64_t before = server->TransfersStarted();
        CUniqueFd client = ClientSocket("127.0.0.1");
        for (size_t i = 0; i < row.size(); ++i) {
            const std::string& name = row[i];
            SCOPED_TRACE(name + " as file " + std::to_string(i));
            SendPlainReadRequest(client.Get(), port, name);
            if (i == 0) SendPlainReadRequest(client.Get(), port, name);
            std::set<uint16_t> ports;
            EXPECT_TRUE(ReadToEnd(client.Get(), ports) == files.at(name));
            EXPECT_EQ(ports.size(), 1u);
        }
        EXPECT_EQ(server->TransfersStarted() - before, row.size());
    }
}

struct FirstRequestCase
{
    std::string name;
    int addresses;
    int clientsPerAddress;
    int filesPerClient;
    // The read request's options, names and values in turn.
    std::vector<std::string> options;
    // Settings of the row's server beyond the defaults.
    std::string settings;
};

// More files in a row from one address than MaxTftpWaitingPerAddress (8), and than its share of
// MaxTftpTransfers (50); and more files in all than MaxTftpTransfers (500).
const std::vector<FirstRequestCase> kFirstRequestCases = {
    {"plain clients at four addresses", 4, 1, 12, {}, ""},
    {"plain clients at one address", 1, 1, 24, {}, ""},
    {"stream masters at one address", 1, 1, 24, {"blksize", "512", "multicast", ""}, ""},
    {"eight plain clients at one address", 1, 8, 8, {}, ""},
    {"eight stream masters at one address", 1, 8, 8, {"blksize", "512", "multicast", ""}, ""},
    {"eight plain clients at each of eight addresses", 8, 8, 8, {}, ""},
    // An address's share of one transfer: each next request finds the last one's ACK arrived,
    // whether or not its transfer's thread has read it yet.
    {"a plain client with a share of one", 1, 1, 64, {}, "MaxTftpTransfers=10\n"},
    {"a stream master with a share of one", 1, 1, 64, {"blksize", "512", "multicast", ""}, "MaxTftpTransfers=10\n"},
};

// Clients each with one request outstanding: on a port of its own, each asks for its next file the
// moment it has sent the last one's last ACK, while every boot-status write waits (a busy
// database). Each first request is answered: a transfer whose last ACK has arrived no longer counts
// against its address (the listener looks on its socket), it holds its place in the total only
// until its thread ends, and no status write holds up a transfer or its first block.
// The files are one block each, and no two clients ask for the same file at once.
TEST_P(TftpShiftStart, EveryFirstRequestIsAnsweredWhileBootStatusWritesWait)
{
    constexpr int kFiles = 64;
    for (int i = 0; i < kFiles; ++i) WriteFile("f" + std::to_string(i), Pattern(300, uint32_t(i)));
    const auto dropped = [this] {
        for (const std::string& line : records.Get(records.eventLog))
            if (line.find("dropped") != std::string::npos) return true;
        return false;
    };
    for (const FirstRequestCase& c : kFirstRequestCases) {
        SCOPED_TRACE(c.name);
        CTempSettings defaults("TftpBindAddress=127.0.0.1\nTftpPort=0\n" + c.settings);
        const uint16_t port = Start(GetParam());
        ASSERT_NE(port, 0);
        records.HoldBootStatus(true);
        const uint64_t before = server->TransfersStarted();
        const int clients = c.addresses * c.clientsPerAddress;
        std::vector<int> served(size_t(clients), 0);
        std::vector<std::thread> threads;
        for (int client = 0; client < clients; ++client)
            threads.emplace_back([&, client] {
                const std::string address = "127.0.0." + std::to_string(40 + client % c.addresses);
                for (int round = 0; round < c.filesPerClient; ++round) {
                    const int file = (client + clients * round) % kFiles;
                    CUniqueFd socket = ClientSocket(address);
                    SendReadRequest(socket.Get(), port, "f" + std::to_string(file), c.options);
                    std::set<uint16_t> ports;
                    if (ReadToEnd(socket.Get(), ports, !c.options.empty(), dropped) != Pattern(300, uint32_t(file)))
                        return;
                    ++served[size_t(client)];
                }
            });
        for (std::thread& thread : threads) thread.join();
        for (int client = 0; client < clients; ++client)
            EXPECT_EQ(served[size_t(client)], c.filesPerClient) << "client " << client;
        EXPECT_FALSE(dropped()) << records.Get(records.eventLog).back();
        records.HoldBootStatus(false);
        WaitForTransfers();
        EXPECT_EQ(server->TransfersStarted() - before, uint64_t(clients * c.filesPerClient));
    }
}

INSTANTIATE_TEST_SUITE_P(BothServers, TftpShiftStart, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "MulticastCapable" : "Unicast"; });

}  // namespace
