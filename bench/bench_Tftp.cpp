// The TFTP server against the servers it replaces, run beside them on the same file with the same
// clients. Downloads: our unicast and multicast-capable server, the brevane program as a plant runs
// it, against tftpd-hpa, curl and atftp clients, block sizes 512 and 1428, 1 and 50 clients at
// once; each server's CPU is the kernel's count of a control group of its own (the server with
// what it forks), read after each run. Multicast: the multicast-capable server against atftpd
// (RFC 2090), both driven by the same in-process simulator terminals, 10 and 50 terminals each in a
// network namespace of its own, bridged to the servers' namespace, the servers and the terminals
// on cores of their own, counting the datagrams each server sends and those the terminals drop
// from full receive buffers. Pairs take turns going first; each line gives the medians, and the
// median of the per-pair ratios ours/peer with their lowest and highest, each named with the peer,
// over the pairs in which both served every client (a line with any other pair says FAILED). Every
// run has a time bound: a client still running then is stopped and counted as failed. Downloads
// are checked by SHA-256 after the clock has stopped.
#include "BrevaneQuery.h"
#include "DBThread.h"
#include "FirmwareStore.h"
#include "CgroupCpu.h"
#include "LoadAverage.h"
#include "RuntimeTableWriters.h"
#include "SampleTermcap.h"
#include "ServerProcess.h"
#include "StringArrayEx.h"
#include "TftpRuntimeRecords.h"
#include "TftpServer.h"
#include "TftpSimulator.h"
#include "platform/UniqueFd.h"
#include "testing/ScratchDir.h"
#include "testing/TempSettings.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <latch>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Half of them with the peer first: enough for a median and a spread of the ratios.
constexpr int kPairs = 8;
// Half of them with atftpd first.
constexpr int kMulticastPairs = 6;
// One client reads the large file; fifty read the smaller one each.
constexpr size_t kLargeBytes = size_t(64) << 20;
constexpr size_t kSmallBytes = size_t(8) << 20;
constexpr size_t kMulticastBytes = size_t(8) << 20;
constexpr auto kRunBound = std::chrono::seconds(180);

const char* const kServerAddress = "10.78.0.1";

// Boot status and multicast failures written and read as the server does them, through the
// database thread; the event history and log, written only on failures, stay out.
class CBenchRecords final : public CTftpRuntimeRecords
{
public:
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

// Writes the pattern file and returns its SHA-256.
std::string WritePattern(const std::string& path, size_t size)
{
    const tftpsim::Bytes bytes = Pattern(size);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(size));
    chmod(path.c_str(), 0644);
    return tftpsim::Sha256Hex(bytes);
}

std::string ReadSha256(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return tftpsim::Sha256Hex(tftpsim::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

// Removes the clients' downloads ("out0", "out1", ...); how many of them were not the file.
int TakeWrongDownloads(const CScratchDir& downloads, int clients, const std::string& sha)
{
    int wrong = 0;
    for (int i = 0; i < clients; ++i) {
        const std::string out = downloads.File("out" + std::to_string(i));
        if (ReadSha256(out) != sha) ++wrong;
        unlink(out.c_str());
    }
    return wrong;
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

// Runs a command of words without quoting; whether it exited 0.
bool RunCommand(const std::string& command)
{
    std::vector<std::string> args;
    std::istringstream words(command);
    for (std::string word; words >> word;) args.push_back(word);
    return Wait(Spawn(args)) == 0;
}

// Waits for every client until the deadline, then kills those still running; how many failed.
int WaitBounded(std::vector<pid_t>& pids, Clock::time_point deadline)
{
    int failed = 0;
    size_t left = pids.size();
    std::vector<bool> done(pids.size(), false);
    while (left > 0) {
        for (size_t i = 0; i < pids.size(); ++i) {
            if (done[i]) continue;
            int status = 0;
            const pid_t got = pids[i] < 0 ? pids[i] : waitpid(pids[i], &status, WNOHANG);
            if (got == 0) continue;
            done[i] = true;
            --left;
            if (got < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
        }
        if (left == 0) break;
        if (Clock::now() >= deadline) {
            for (size_t i = 0; i < pids.size(); ++i)
                if (!done[i]) {
                    kill(pids[i], SIGKILL);
                    waitpid(pids[i], nullptr, 0);
                    ++failed;
                }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return failed;
}

uint16_t FreeUdpPort(const std::string& address)
{
    CUniqueFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, address.c_str(), &local.sin_addr);
    socklen_t size = sizeof local;
    bind(fd.Get(), reinterpret_cast<sockaddr*>(&local), size);
    getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&local), &size);
    return ntohs(local.sin_port);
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

// The cores this process may use, split in two halves: the servers' and the terminals'. Under four
// cores there is no split and both run everywhere.
class CCoreSplit
{
public:
    CCoreSplit()
    {
        cpu_set_t all;
        CPU_ZERO(&all);
        sched_getaffinity(0, sizeof all, &all);
        std::vector<int> cpus;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &all)) cpus.push_back(cpu);
        m_all = m_servers = m_terminals = all;
        if (cpus.size() < 4) return;
        CPU_ZERO(&m_servers);
        CPU_ZERO(&m_terminals);
        for (size_t i = 0; i < cpus.size(); ++i) CPU_SET(cpus[i], i < cpus.size() / 2 ? &m_servers : &m_terminals);
        m_split = true;
    }
    ~CCoreSplit() { sched_setaffinity(0, sizeof m_all, &m_all); }
    CCoreSplit(const CCoreSplit&) = delete;
    CCoreSplit& operator=(const CCoreSplit&) = delete;
    // The calling thread and what it starts from now on (threads, processes) on the servers' cores.
    void PlaceServers() const { sched_setaffinity(0, sizeof m_servers, &m_servers); }
    void PlaceTerminal() const { sched_setaffinity(0, sizeof m_terminals, &m_terminals); }
    std::string Text() const
    {
        return m_split ? "servers on " + Cores(m_servers) + ", terminals on " + Cores(m_terminals)
                       : "terminals share the servers' cores";
    }

private:
    static std::string Cores(const cpu_set_t& set)
    {
        std::string text;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set)) text += (text.empty() ? "" : ",") + std::to_string(cpu);
        return text;
    }

    cpu_set_t m_all;
    cpu_set_t m_servers;
    cpu_set_t m_terminals;
    bool m_split = false;
};

double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Resets a process's peak resident size, so that the next read shows one run's peak.
void ResetPeakMemory(pid_t pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

double PeakMemoryMiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    return 0;
}

// A UDP counter of the calling thread's network namespace, -1 when unknown.
int64_t UdpCounter(const std::string& counter)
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
            if (name == counter) return std::stoll(value);
    }
    return -1;
}

// Our multicast-capable server inside this process, over a folder holding the file, for the
// multicast line: it gives wall time and datagrams, no CPU, and its simulator terminals run on
// cores of their own.
class CServerUnderTest
{
public:
    CServerUnderTest(const std::string& install, const std::string& bindAddress, const std::string& extra)
        // The clients of a run share one address: the limits on what one host holds are lifted.
        : m_settings("TftpBindAddress=" + bindAddress +
                     "\nTftpPort=0\nMaxTftpTransfers=1000\nMaxTftpSharePerAddress=100\nMaxTftpWaitingPerAddress=1000\n")
    {
        m_config.SetDatabaseFile(m_database.File("Corviskline.db"));
        m_config.StartThread();
        CStringArrayEx statements;
        statements.push_back("insert into BrevaneConfig (EnableMulticast) select 1 where not exists "
                             "(select 1 from BrevaneConfig)");
        statements.push_back("update BrevaneConfig set MaxFirmwarePacketSize = 1428, EnableMulticast = 1" + extra);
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
    CDBThread& Config() { return m_config; }

private:
    CScratchDir m_database;
    CTempSettings m_settings;
    CDBThread m_config;
    CFirmwareStore m_firmware;
    CBenchRecords m_records;
    std::unique_ptr<CTftpServer> m_server;
};

// Whether a TFTP server answers at the address: a request for a file that is not there gets an
// ERROR (or any answer) within a bound.
bool Answers(const std::string& address, uint16_t port)
{
    CUniqueFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &server.sin_addr);
    const timeval wait{0, 100000};
    setsockopt(fd.Get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    static const char request[] = "\0\1bench-readiness-probe\0octet";
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        sendto(fd.Get(), request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&server), sizeof server);
        char answer[600];
        if (recv(fd.Get(), answer, sizeof answer, 0) > 0) return true;
    }
    return false;
}

// A peer server process, ended with the object; counted in a control group of its own when given
// one. Ready once it answers.
class CPeerServer
{
public:
    CPeerServer(std::vector<std::string> args, const std::string& address, uint16_t port, CCgroupCpu* cpu = nullptr)
        : m_pid(Spawn(std::move(args)))
    {
        if (cpu && m_pid > 0) cpu->Add(m_pid);
        m_ready = m_pid > 0 && Answers(address, port);
    }
    // Bounded too: a peer still running 10 s after SIGTERM is killed.
    ~CPeerServer()
    {
        if (m_pid > 0) kill(m_pid, SIGTERM);
        std::vector<pid_t> pids{m_pid};
        WaitBounded(pids, Clock::now() + std::chrono::seconds(10));
    }
    CPeerServer(const CPeerServer&) = delete;
    CPeerServer& operator=(const CPeerServer&) = delete;
    bool Ready() const { return m_ready; }

private:
    pid_t m_pid;
    bool m_ready = false;
};

// Our server as a plant runs it: the brevane program, a process of its own on a scratch install
// folder that holds the files, in a control group of its own like the peer's. A first start, which
// stops for want of the terminal capabilities, makes the configuration database; the mode is set
// in it and the server started for good. Ready once it answers.
class COurServerProcess
{
public:
    COurServerProcess(const CScratchDir& files, const std::vector<std::string>& names, bool multicastCapable,
                      CCgroupCpu& cpu)
        : m_port(FreeUdpPort("127.0.0.1")), m_problem(Start(files, names, multicastCapable, cpu))
    {
    }
    ~COurServerProcess()
    {
        if (!m_server.Running()) return;
        m_server.Signal(SIGTERM);
        m_server.Wait(std::chrono::seconds(30));
    }
    COurServerProcess(const COurServerProcess&) = delete;
    COurServerProcess& operator=(const COurServerProcess&) = delete;

    // Empty once it serves.
    const std::string& Problem() const { return m_problem; }
    uint16_t Port() const { return m_port; }
    pid_t Pid() const { return m_server.Pid(); }

private:
    std::string Start(const CScratchDir& files, const std::vector<std::string>& names, bool multicastCapable,
                      CCgroupCpu& cpu)
    {
        for (const std::string& name : names) {
            std::error_code error;
            std::filesystem::create_hard_link(files.File(name), m_dir.File(name), error);
            if (error) std::filesystem::copy_file(files.File(name), m_dir.File(name), error);
            if (error) return "cannot place " + name + ": " + error.message();
        }
        // The clients of a run share one address: the limits on what one host holds are lifted.
        m_server.WriteSettings("TftpPort=" + std::to_string(m_port) +
                               "\nMaxTftpTransfers=1000\nMaxTftpSharePerAddress=100\nMaxTftpWaitingPerAddress=1000\n");
        m_server.RunToEnd({"--config", m_server.Settings()});
        if (!SetMode(m_dir.File("Corviskline.db"), multicastCapable))
            return "cannot set the configuration database: " + m_server.Output();
        if (!WriteSampleTermcap(m_dir.File("termcap.db"))) return "cannot write termcap.db";
        m_server.Start({"-Service", "--config", m_server.Settings()});
        // Without a control group the line gives no CPU figures and says why.
        cpu.Add(m_server.Pid());
        if (!m_server.WaitForNotify("READY=1") || !Answers("127.0.0.1", m_port))
            return "brevane does not answer: " + m_server.Output();
        return "";
    }

    static bool SetMode(const std::string& file, bool multicastCapable)
    {
        CSqlConn database(file);
        const std::vector<std::string> mode{
            "insert into BrevaneConfig (EnableMulticast) select 1 where not exists (select 1 from BrevaneConfig)",
            std::string("update BrevaneConfig set MaxFirmwarePacketSize = 1428, EnableMulticast = ") +
                (multicastCapable ? "1" : "0")};
        return database.Open() == SQLITE_OK && database.ExecuteBatch(mode) == SQLITE_OK;
    }

    const uint16_t m_port;
    CScratchDir m_dir;
    CServerProcess m_server{m_dir};
    const std::string m_problem;
};

struct RunFigures
{
    double seconds = 0;
    double cpuSeconds = 0;
    int failed = 0;
    double peakMiB = 0;
    double datagrams = 0;
    // Datagrams the terminals' sockets dropped for want of room (multicast runs).
    double terminalDrops = 0;
};

// A line whose runs failed: set when one of ours failed or no pair of a line could be compared,
// and the program then ends with a failure.
bool g_failed = false;

// The median of a line's per-pair ratios, with the lowest and the highest beside it: the spread
// between pairs on a shared machine is often wider than the difference between the servers.
void SetRatio(benchmark::State& state, const std::string& what, const std::string& peerName,
              const std::vector<double>& ratios)
{
    state.counters[what + "_ratio_vs_" + peerName] = Median(ratios);
    state.counters[what + "_ratio_min_vs_" + peerName] = *std::min_element(ratios.begin(), ratios.end());
    state.counters[what + "_ratio_max_vs_" + peerName] = *std::max_element(ratios.begin(), ratios.end());
}

// The figures of the pairs onto the line; every peer figure and ratio names the peer. Only pairs
// in which both sides served every client compare; a line with any other pair says so, on the
// line and on the error output.
void Report(benchmark::State& state, const std::vector<RunFigures>& ours, const std::vector<RunFigures>& peer,
            int clients, const std::string& peerName, const std::string& note = "")
{
    std::vector<size_t> sound;
    int ourFailed = 0, peerFailed = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        ourFailed += ours[i].failed;
        peerFailed += peer[i].failed;
        if (ours[i].failed == 0 && peer[i].failed == 0) sound.push_back(i);
    }
    const size_t failedPairs = ours.size() - sound.size();
    state.counters["failed_ours"] = ourFailed;
    state.counters["failed_" + peerName] = peerFailed;
    state.counters["failed_pairs"] = double(failedPairs);
    std::string failure;
    if (failedPairs > 0) {
        failure = "FAILED: " + std::to_string(failedPairs) + " of " + std::to_string(ours.size()) +
                  " pairs left out (failed clients: ours " + std::to_string(ourFailed) + ", " + peerName + " " +
                  std::to_string(peerFailed) + ")";
        std::fprintf(stderr, "bench_Tftp: the line against %s with %d clients: %s\n", peerName.c_str(), clients,
                     failure.c_str());
        if (ourFailed > 0) g_failed = true;
    }
    if (sound.empty()) {
        g_failed = true;
        state.SkipWithError(failure.c_str());
        return;
    }
    std::vector<double> ourSeconds, peerSeconds, wallRatios, cpuRatios, datagramRatios, ourCpu, peerCpu, peaks;
    std::vector<double> ourDatagrams, peerDatagrams, ourDrops, peerDrops;
    for (const size_t i : sound) {
        ourSeconds.push_back(ours[i].seconds);
        peerSeconds.push_back(peer[i].seconds);
        wallRatios.push_back(ours[i].seconds / peer[i].seconds);
        if (ours[i].cpuSeconds > 0 && peer[i].cpuSeconds > 0) {
            ourCpu.push_back(ours[i].cpuSeconds / clients * 1000);
            peerCpu.push_back(peer[i].cpuSeconds / clients * 1000);
            cpuRatios.push_back(ours[i].cpuSeconds / peer[i].cpuSeconds);
        }
        if (peer[i].datagrams > 0) {
            datagramRatios.push_back(ours[i].datagrams / peer[i].datagrams);
            ourDatagrams.push_back(ours[i].datagrams / clients);
            peerDatagrams.push_back(peer[i].datagrams / clients);
            ourDrops.push_back(ours[i].terminalDrops);
            peerDrops.push_back(peer[i].terminalDrops);
        }
        peaks.push_back(ours[i].peakMiB);
    }
    state.counters["pairs"] = double(sound.size());
    state.counters["ours_s"] = Median(ourSeconds);
    state.counters[peerName + "_s"] = Median(peerSeconds);
    SetRatio(state, "wall", peerName, wallRatios);
    if (!cpuRatios.empty()) {
        state.counters["ours_cpu_ms_per_client"] = Median(ourCpu);
        state.counters[peerName + "_cpu_ms_per_client"] = Median(peerCpu);
        SetRatio(state, "cpu", peerName, cpuRatios);
    }
    if (!datagramRatios.empty()) {
        state.counters["ours_datagrams_per_client"] = Median(ourDatagrams);
        state.counters[peerName + "_datagrams_per_client"] = Median(peerDatagrams);
        SetRatio(state, "datagram", peerName, datagramRatios);
        state.counters["ours_terminal_drops"] = Median(ourDrops);
        state.counters[peerName + "_terminal_drops"] = Median(peerDrops);
    }
    if (Median(peaks) > 0) state.counters["ours_peak_MiB"] = Median(peaks);
    state.SetLabel("vs " + peerName + (failure.empty() ? "" : ", " + failure) + (note.empty() ? "" : ", " + note) +
                   ", load " + LoadAverage());
    state.SetIterationTime(Median(ourSeconds));
}

// Pairs of runs, ours and the peer's, taking turns going first.
std::pair<std::vector<RunFigures>, std::vector<RunFigures>> RunPairs(int pairs, const std::function<RunFigures()>& oursRun,
                                                                     const std::function<RunFigures()>& peerRun)
{
    std::vector<RunFigures> ours, peer;
    for (int pair = 0; pair < pairs; ++pair) {
        if (pair % 2 == 0) {
            ours.push_back(oursRun());
            peer.push_back(peerRun());
        } else {
            peer.push_back(peerRun());
            ours.push_back(oursRun());
        }
    }
    return {ours, peer};
}

struct DownloadFiles
{
    DownloadFiles()
        : largeSha(WritePattern(install.File("large.bin"), kLargeBytes)),
          smallSha(WritePattern(install.File("small.bin"), kSmallBytes))
    {
    }
    CScratchDir install;
    CScratchDir downloads;
    std::string largeSha, smallSha;
};

DownloadFiles& Files()
{
    static DownloadFiles files;
    return files;
}

// One run of the clients against a port; CPU is that of the given measure, the peak resident size
// that of the given process (none for -1).
RunFigures Download(uint16_t port, bool curl, int blockSize, int clients, const std::function<double()>& cpu,
                    pid_t memoryOf)
{
    DownloadFiles& files = Files();
    const std::string remote = clients == 1 ? "large.bin" : "small.bin";
    const std::string& sha = clients == 1 ? files.largeSha : files.smallSha;
    RunFigures figures;
    if (memoryOf > 0) ResetPeakMemory(memoryOf);
    const double cpuBefore = cpu();
    const auto start = Clock::now();
    std::vector<pid_t> pids;
    for (int i = 0; i < clients; ++i) {
        const std::string out = files.downloads.File("out" + std::to_string(i));
        const std::string portText = std::to_string(port);
        pids.push_back(curl ? Spawn({"curl", "-sS", "--fail", "-o", out, "--tftp-blksize", std::to_string(blockSize),
                                     "tftp://127.0.0.1:" + portText + "/" + remote})
                            : Spawn({"atftp", "--get", "-r", remote, "-l", out, "--option",
                                     "blksize " + std::to_string(blockSize), "127.0.0.1", portText}));
    }
    figures.failed = WaitBounded(pids, start + kRunBound);
    figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    figures.cpuSeconds = cpu() - cpuBefore;
    if (memoryOf > 0) figures.peakMiB = PeakMemoryMiB(memoryOf);
    // Checked once the clock has stopped; a client that exited 0 with wrong bytes failed too.
    figures.failed = std::max(figures.failed, TakeWrongDownloads(files.downloads, clients, sha));
    return figures;
}

enum Mode
{
    kUnicast,
    kMulticastCapable,
};

void BM_Download(benchmark::State& state)
{
    const bool multicastCapable = state.range(0) == kMulticastCapable;
    const bool curl = state.range(1) == 0;
    const int blockSize = int(state.range(2));
    const int clients = int(state.range(3));
    DownloadFiles& files = Files();
    CCgroupCpu ourCpu("bench-brevane");
    const COurServerProcess ours(files.install, {"large.bin", "small.bin"}, multicastCapable, ourCpu);
    if (!ours.Problem().empty()) {
        g_failed = true;
        state.SkipWithError(ours.Problem().c_str());
        return;
    }
    const uint16_t peerPort = FreeUdpPort("127.0.0.1");
    CCgroupCpu peerCpu("bench-tftpd-hpa");
    CPeerServer peer({BENCH_SERVERS "/usr/sbin/in.tftpd", "-L", "-l", "-a", "127.0.0.1:" + std::to_string(peerPort),
                      "-u", "root", "-s", files.install.File("")},
                     "127.0.0.1", peerPort, &peerCpu);
    if (!peer.Ready()) {
        g_failed = true;
        state.SkipWithError("tftpd-hpa does not answer");
        return;
    }
    // Read from the kernel's counts after each run: nothing samples either server while it serves.
    const auto ourSeconds = [&ourCpu] { return ourCpu.Seconds().value_or(0); };
    const auto peerSeconds = [&peerCpu] { return peerCpu.Seconds().value_or(0); };
    const auto oursRun = [&] { return Download(ours.Port(), curl, blockSize, clients, ourSeconds, ours.Pid()); };
    const auto peerRun = [&] { return Download(peerPort, curl, blockSize, clients, peerSeconds, -1); };
    const std::string problem = !ourCpu.Problem().empty() ? ourCpu.Problem() : peerCpu.Problem();
    for (auto _ : state) {
        const auto [ourRuns, peerRuns] = RunPairs(kPairs, oursRun, peerRun);
        Report(state, ourRuns, peerRuns, clients, "tftpd-hpa", problem.empty() ? "" : "no CPU figures: " + problem);
    }
    state.counters["file_MiB"] = double(clients == 1 ? kLargeBytes : kSmallBytes) / (1 << 20);
}

void DownloadArguments(benchmark::internal::Benchmark* bench)
{
    for (int mode : {kUnicast, kMulticastCapable})
        for (int client : {0, 1})
            for (int blockSize : {512, 1428})
                for (int clients : {1, 50}) bench->Args({mode, client, blockSize, clients});
    bench->ArgNames({"ours(0uni,1mc)", "client(0curl,1atftp)", "blksize", "clients"});
}

// Two kinds of namespace: this thread's, the servers' (kServerAddress on a bridge), and one per
// terminal (10.78.0.10 on), each joined to the bridge by a veth pair, all with a route for the
// multicast groups. atftp binds the group's port on every address, so no two of its clients can
// share a namespace; the simulator terminals get the same network for a like comparison. The bridge
// floods the groups to every terminal (no snooping), for both servers alike. Needs CAP_SYS_ADMIN.
class CMulticastNetwork
{
public:
    explicit CMulticastNetwork(int terminals) : m_original(open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC))
    {
        if (m_original.Get() < 0 || unshare(CLONE_NEWNET) != 0) return;
        m_inside = true;
        bool ready = RunCommand("ip link set lo up") && RunCommand("ip link add br0 type bridge mcast_snooping 0") &&
                     RunCommand(std::string("ip addr add ") + kServerAddress + "/24 dev br0") && RunCommand("ip link set br0 up") &&
                     RunCommand("ip route add 239.0.0.0/8 dev br0");
        for (int i = 0; ready && i < terminals; ++i) ready = AddTerminal(i);
        std::vector<char> configured(m_terminals.size(), 0);
        ForEachTerminal([&](int i) {
            configured[size_t(i)] = RunCommand("ip addr add " + TerminalAddress(i) + "/24 dev vc") &&
                                    RunCommand("ip link set vc up") && RunCommand("ip route add 239.0.0.0/8 dev vc");
        });
        m_ready = ready && std::find(configured.begin(), configured.end(), 0) == configured.end();
    }
    ~CMulticastNetwork()
    {
        if (m_inside) setns(m_original.Get(), CLONE_NEWNET);
    }
    CMulticastNetwork(const CMulticastNetwork&) = delete;
    CMulticastNetwork& operator=(const CMulticastNetwork&) = delete;

    bool Ready() const { return m_ready; }
    static std::string TerminalAddress(int terminal) { return "10.78.0." + std::to_string(10 + terminal); }

    // Runs work(i) for every terminal at once, each on a thread in that terminal's namespace. The
    // work starts once every thread is ready: under load, making the threads alone spread the
    // terminals' requests over a second, and late joiners make a stream send more.
    void ForEachTerminal(const std::function<void(int)>& work) const
    {
        std::latch ready(std::ptrdiff_t(m_terminals.size()));
        std::vector<std::thread> threads;
        for (size_t i = 0; i < m_terminals.size(); ++i)
            threads.emplace_back([&, i] {
                const bool inside = setns(m_terminals[i].Get(), CLONE_NEWNET) == 0;
                ready.arrive_and_wait();
                if (inside) work(int(i));
            });
        for (std::thread& thread : threads) thread.join();
    }

    // Datagrams dropped so far by full receive buffers, summed over the terminals.
    int64_t TerminalDrops() const
    {
        std::vector<int64_t> drops(m_terminals.size(), 0);
        ForEachTerminal([&](int i) { drops[size_t(i)] = std::max<int64_t>(UdpCounter("RcvbufErrors"), 0); });
        int64_t sum = 0;
        for (int64_t count : drops) sum += count;
        return sum;
    }

private:
    // A namespace lives as long as a descriptor of it: the thread that made it may end.
    bool AddTerminal(int terminal)
    {
        CUniqueFd space;
        std::thread([&space] {
            if (unshare(CLONE_NEWNET) == 0) space = CUniqueFd(open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC));
        }).join();
        if (space.Get() < 0) return false;
        const std::string veth = "v" + std::to_string(terminal);
        const std::string where = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(space.Get());
        m_terminals.push_back(std::move(space));
        return RunCommand("ip link add " + veth + " type veth peer name vc netns " + where) &&
               RunCommand("ip link set " + veth + " master br0 up");
    }

    CUniqueFd m_original;
    std::vector<CUniqueFd> m_terminals;
    bool m_inside = false;
    bool m_ready = false;
};

void BM_Multicast(benchmark::State& state)
{
    const int terminals = int(state.range(0));
    CMulticastNetwork network(terminals);
    if (!network.Ready()) {
        state.SkipWithError("skipped: no network namespaces can be made here");
        return;
    }
    CScratchDir install;
    chmod(install.File("").c_str(), 0777);
    const std::string sha = WritePattern(install.File("boot.img"), kMulticastBytes);
    // The servers on cores of their own, the terminals on the others, for both servers alike: a
    // stream's fan-out wakes every terminal at each block.
    const CCoreSplit cores;
    const uint16_t peerPort = FreeUdpPort(kServerAddress);
    // Both servers start afresh for each run, so no session of an earlier run (a terminal that
    // gave up, a stream still ending) is joined by the next run's terminals. Every terminal is
    // known to ours, which writes its boot status as it serves it.
    const auto startOurs = [&] {
        cores.PlaceServers();
        auto server = std::make_unique<CServerUnderTest>(install.File(""), kServerAddress,
                                                         ", MulticastAddress = '239.7.7.7', MulticastPort = 17580");
        for (int i = 0; i < terminals; ++i) SetTerminalArp(server->Config(), 1000 + i, CMulticastNetwork::TerminalAddress(i));
        return server;
    };
    const auto startPeer = [&] {
        cores.PlaceServers();
        return std::make_unique<CPeerServer>(
            std::vector<std::string>{BENCH_SERVERS "/usr/sbin/atftpd", "--daemon", "--no-fork", "--port",
                                     std::to_string(peerPort), "--bind-address", kServerAddress, "--user", "root",
                                     "--group", "root", "--mcast-addr", "239.8.8.8", "--mcast-port", "17590",
                                     "--mcast-ttl", "1", "--maxthread", "1000", "--logfile", "/dev/null",
                                     install.File("")},
            kServerAddress, peerPort);
    };
    // The same terminals for both: ours names its server address, atftpd's RFC 2090 OACK carries
    // the file's size only when asked for it.
    const auto terminalSpecs = [&](const std::vector<std::pair<std::string, std::string>>& options) {
        std::vector<tftpsim::ClientSpec> specs;
        for (int i = 0; i < terminals; ++i) {
            tftpsim::ClientSpec spec;
            spec.fileName = "boot.img";
            spec.sourceAddress = spec.interfaceAddress = CMulticastNetwork::TerminalAddress(i);
            spec.options = options;
            spec.giveUpMs = int(std::chrono::milliseconds(kRunBound).count() / 6);
            spec.deadlineMs = int(std::chrono::milliseconds(kRunBound).count());
            spec.hash = false;
            specs.push_back(spec);
        }
        return specs;
    };
    const auto ourSpecs = terminalSpecs({{"blksize", "1428"}, {"multicast", ""}, {"server", kServerAddress}});
    const auto peerSpecs = terminalSpecs({{"blksize", "1428"}, {"multicast", ""}, {"tsize", "0"}});
    const auto run = [&](uint16_t port, const std::vector<tftpsim::ClientSpec>& specs) {
        RunFigures figures;
        std::vector<tftpsim::ClientResult> results(static_cast<size_t>(terminals));
        const int64_t dropsBefore = network.TerminalDrops();
        const int64_t before = UdpCounter("OutDatagrams");
        const auto start = Clock::now();
        network.ForEachTerminal([&](int i) {
            cores.PlaceTerminal();
            results[size_t(i)] = tftpsim::RunClients(kServerAddress, port, {specs[size_t(i)]}).front();
        });
        figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        figures.datagrams = double(UdpCounter("OutDatagrams") - before);
        figures.terminalDrops = double(network.TerminalDrops() - dropsBefore);
        for (const auto& result : results)
            if (!result.ok || tftpsim::Sha256Hex(result.data) != sha) ++figures.failed;
        return figures;
    };
    const auto oursRun = [&] {
        const auto ours = startOurs();
        return run(ours->Port(), ourSpecs);
    };
    const auto peerRun = [&] {
        const auto peer = startPeer();
        if (!peer->Ready()) {
            RunFigures figures;
            figures.failed = terminals;
            return figures;
        }
        return run(peerPort, peerSpecs);
    };
    // One run of each first, unmeasured: a process's first run pays for the simulator terminals'
    // first touch of their 8 MiB buffers, made before the master's first ACK (0.3 to 0.6 s on a
    // loaded machine before the stream's first block).
    oursRun();
    peerRun();
    for (auto _ : state) {
        const auto [ourRuns, peerRuns] = RunPairs(kMulticastPairs, oursRun, peerRun);
        Report(state, ourRuns, peerRuns, terminals, "atftpd", cores.Text());
    }
    state.counters["blocks"] = double(kMulticastBytes / 1428 + 1);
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
    if (g_failed) std::fprintf(stderr, "bench_Tftp: a line failed (see FAILED above)\n");
    return g_failed ? 1 : 0;
}
