// The TFTP server against the Linux clients: 64 MiB at block sizes 512 and 1428 to 1 and 50 clients
// at once (curl, atftp), from the unicast server, the multicast-capable server and tftpd-hpa serving
// the same file; every client's exit status and SHA-256 are checked. Then multicast in a network
// namespace of its own: the multicast-capable server to 10 and 50 simulator terminals (wall time and
// the datagrams the server sent). One run each; the CPUs the run may use are recorded.
#include "BrevaneQuery.h"
#include "DBThread.h"
#include "FirmwareStore.h"
#include "StringArrayEx.h"
#include "TftpRecords.h"
#include "TftpServer.h"
#include "TftpSimulator.h"
#include "platform/UniqueFd.h"
#include "testing/ScratchDir.h"
#include "testing/TempSettings.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr size_t kFileBytes = size_t(64) << 20;
constexpr size_t kMulticastBytes = size_t(8) << 20;

class CQuietRecords final : public ITftpRecords
{
public:
    void SetBootStatus(CDBThread&, const std::string&, const std::string&, int) override {}
    void AddMulticastFailure(CDBThread&, const std::string&) override {}
    bool HasMulticastFailure(CDBThread&, const std::string&) override { return false; }
    void AddFailedDownload(const std::string&) override {}
    void WriteEventLog(int, const std::string&) override {}
};

tftpsim::Bytes Pattern(size_t size)
{
    tftpsim::Bytes bytes(size);
    uint32_t x = 12345;
    for (uint8_t& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = uint8_t(x >> 24);
    }
    return bytes;
}

std::string ReadSha256(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return tftpsim::Sha256Hex(tftpsim::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

pid_t Spawn(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int Wait(pid_t pid)
{
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

uint16_t FreeUdpPort()
{
    CUniqueFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), size);
    getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

std::string CpuPlacement()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    std::ostringstream text;
    text << CPU_COUNT(&set) << " of " << std::thread::hardware_concurrency() << ":";
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) text << " " << cpu;
    return text.str();
}

// Our server in one mode on 127.0.0.1, over a scratch folder holding the file.
class CServerUnderTest
{
public:
    CServerUnderTest(const std::string& install, bool multicast, const std::string& extra = "")
        : m_settings("TftpBindAddress=127.0.0.1\nTftpPort=0\nMaxTftpTransfers=1000\n")
    {
        m_config.SetDatabaseFile(m_database.File("Corviskline.db"));
        m_config.StartThread();
        CStringArrayEx statements;
        statements.push_back("insert into BrevaneConfig (EnableMulticast) select 1 where not exists "
                             "(select 1 from BrevaneConfig)");
        statements.push_back(std::string("update BrevaneConfig set MaxFirmwarePacketSize = 1428, EnableMulticast = ") +
                             (multicast ? "1" : "0") + extra);
        m_config.ExecuteQueriesAsSystem(statements, nullptr, 0);
        m_server = std::make_unique<CTftpServer>(m_firmware, m_records, install);
        m_server->StartTftpThread(m_config, true);
        for (int i = 0; i < 1000 && m_server->ListenerPort() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~CServerUnderTest()
    {
        m_server.reset();
        m_config.Stop(0);
    }
    uint16_t Port() const { return m_server->ListenerPort(); }

private:
    CScratchDir m_database;
    CTempSettings m_settings;
    CDBThread m_config;
    CFirmwareStore m_firmware;
    CQuietRecords m_records;
    std::unique_ptr<CTftpServer> m_server;
};

struct Fixture
{
    Fixture() : file(Pattern(kFileBytes)), sha256(tftpsim::Sha256Hex(file))
    {
        std::ofstream(install.File("big.bin"), std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    CScratchDir install;
    CScratchDir downloads;
    tftpsim::Bytes file;
    std::string sha256;
};

Fixture& Files()
{
    static Fixture fixture;
    return fixture;
}

enum Server
{
    kUnicast,
    kMulticastCapable,
    kTftpdHpa,
};

void BM_Download(benchmark::State& state)
{
    const auto server = Server(state.range(0));
    const bool curl = state.range(1) == 0;
    const int blockSize = int(state.range(2));
    const int clients = int(state.range(3));
    Fixture& files = Files();
    std::optional<CServerUnderTest> ours;
    pid_t tftpd = -1;
    uint16_t port = 0;
    if (server == kTftpdHpa) {
        port = FreeUdpPort();
        tftpd = Spawn({BENCH_SERVERS "/usr/sbin/in.tftpd", "-L", "-l", "-a", "127.0.0.1:" + std::to_string(port), "-u",
                       "root", "-s", files.install.File("")});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    } else {
        ours.emplace(files.install.File(""), server == kMulticastCapable);
        port = ours->Port();
    }
    int failed = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<pid_t> pids;
        for (int i = 0; i < clients; ++i) {
            const std::string out = files.downloads.File("out" + std::to_string(i));
            const std::string portText = std::to_string(port);
            pids.push_back(curl ? Spawn({"curl", "-sS", "--fail", "-o", out, "--tftp-blksize", std::to_string(blockSize),
                                         "tftp://127.0.0.1:" + portText + "/big.bin"})
                                : Spawn({"atftp", "--get", "-r", "big.bin", "-l", out, "--option",
                                         "blksize " + std::to_string(blockSize), "127.0.0.1", portText}));
        }
        for (int i = 0; i < clients; ++i)
            if (Wait(pids[size_t(i)]) != 0 || ReadSha256(files.downloads.File("out" + std::to_string(i))) != files.sha256)
                ++failed;
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (tftpd > 0) {
        kill(tftpd, SIGTERM);
        Wait(tftpd);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * clients * int64_t(kFileBytes));
    state.counters["failed_clients"] = failed;
    if (failed) state.SkipWithError("a client failed or its SHA-256 differs");
}

void DownloadArguments(benchmark::internal::Benchmark* bench)
{
    for (int server : {kUnicast, kMulticastCapable, kTftpdHpa})
        for (int client : {0, 1})
            for (int blockSize : {512, 1428})
                for (int clients : {1, 50}) bench->Args({server, client, blockSize, clients});
    bench->ArgNames({"server(0uni,1mc,2hpa)", "client(0curl,1atftp)", "blksize", "clients"});
}

int64_t UdpOutDatagrams()
{
    std::ifstream snmp("/proc/thread-self/net/snmp");
    std::string line, header;
    while (std::getline(snmp, line)) {
        if (line.rfind("Udp: ", 0) != 0) continue;
        if (header.empty()) {
            header = line;
            continue;
        }
        std::istringstream names(header), values(line);
        std::string name, value;
        while (names >> name && values >> value)
            if (name == "OutDatagrams") return std::stoll(value);
    }
    return -1;
}

// Multicast to N simulator terminals in a namespace of our own (needs CAP_SYS_ADMIN).
void BM_Multicast(benchmark::State& state)
{
    const int terminals = int(state.range(0));
    CUniqueFd original(open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC));
    if (unshare(CLONE_NEWNET) != 0) {
        state.SkipWithError("no network namespace can be made here");
        return;
    }
    for (const char* command : {"ip link set lo up", "ip link set lo multicast on", "ip route add 239.0.0.0/8 dev lo"}) {
        std::vector<std::string> args;
        std::istringstream words(command);
        for (std::string word; words >> word;) args.push_back(word);
        Wait(Spawn(args));
    }
    CScratchDir install;
    const tftpsim::Bytes file = Pattern(kMulticastBytes);
    std::ofstream(install.File("boot.img"), std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    int failed = 0;
    int64_t serverDatagrams = 0;
    {
        CServerUnderTest server(install.File(""), true, ", MulticastAddress = '239.7.7.7', MulticastPort = 17580");
        std::vector<tftpsim::ClientSpec> specs;
        for (int i = 0; i < terminals; ++i) {
            tftpsim::ClientSpec spec;
            spec.fileName = "boot.img";
            spec.sourceAddress = "127.0.0." + std::to_string(2 + i);
            spec.options = {{"blksize", "1428"}, {"multicast", ""}, {"server", "127.0.0.1"}};
            spec.giveUpMs = 30000;
            specs.push_back(spec);
        }
        for (auto _ : state) {
            const int64_t before = UdpOutDatagrams();
            const auto start = std::chrono::steady_clock::now();
            const auto results = tftpsim::RunClients("127.0.0.1", server.Port(), specs);
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            int64_t clientDatagrams = 0;
            for (const auto& result : results) {
                if (!result.ok || result.sha256 != tftpsim::Sha256Hex(file)) ++failed;
                clientDatagrams += result.sentPackets;
            }
            serverDatagrams = UdpOutDatagrams() - before - clientDatagrams;
        }
    }
    setns(original.Get(), CLONE_NEWNET);
    state.counters["server_datagrams"] = double(serverDatagrams);
    state.counters["blocks"] = double(kMulticastBytes / 1428 + 1);
    state.counters["failed_clients"] = failed;
    state.SetBytesProcessed(int64_t(state.iterations()) * terminals * int64_t(kMulticastBytes));
    if (failed) state.SkipWithError("a terminal failed or its SHA-256 differs");
}

}  // namespace

BENCHMARK(BM_Download)->Apply(DownloadArguments)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Multicast)->Arg(10)->Arg(50)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    benchmark::AddCustomContext("cpu_placement", CpuPlacement());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
