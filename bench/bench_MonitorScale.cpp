// Monitor sessions at scale: 10,000 simulated terminals (by default; 1,000 and 5,000 on request)
// hold keyed monitor sessions with a server pinned to two cores (taskset), with a console counted
// (3 s polls; by default) or without (10 s), 2 minutes at the lower counts and 5 at 10,000, about
// 11 minutes in all by default. Reports sessions lost to the 2-second
// answer deadline (must be 0), server CPU, memory per session, threads, descriptors, statements
// per second on the configuration database thread and p99 from a TerminalCommands insert to the
// code 9 at the terminal. The baseline in the same run is a thread-per-connection keep-alive server
// (tools/monitorbaseline) holding the same connections with the same poll pattern; the report
// gives the ratios.
//
// The terminals start in batches of 500, one a second. A run waits until every session is held,
// 5 s more and until the database thread answers a `SELECT 1` within 100 ms and its statements in
// 5 s no longer fall by more than a tenth from one 5 s to the next (the start-up writes done), all
// of it at most a quarter of its time and 5 s after the last batch started, then measures the
// sessions alone for four tenths (CPU, memory, statements) and for four more inserts a command
// every 2 s (p99, statements with the commands' wake-ups). BENCH_MONITOR_SECONDS sets every run's
// length, BENCH_MONITOR_TERMINALS ("1000,5000,10000") and BENCH_MONITOR_POLLS ("console", "none"
// or "both") pick runs, so the figures can be taken in parts. The sessions' statistics and
// connection writes go through the monitor write queue; BENCH_MONITOR_WRITES=direct writes each at
// once, as before the queue, for comparison.
//
// The server runs as a child process of this program ("--serve <terminals> <consoles>") so that
// it can be pinned and measured alone; it takes "stats", "command <terminal id>", "ping" (a
// `SELECT 1`'s microseconds) and "quit" on its input. This program and its simulator threads (one
// epoll loop a batch of 500 terminals) run on four other cores, so that neither takes the other's
// time. The terminals' kernel receive times show how long the simulator left each message of the
// server unread: a lost session whose last poll the simulator read 2 s or more after it arrived
// was lost to the simulator's lateness, any other to the server.
#include "testing/DBThreadSql.h"
#include "AuthListenThread.h"
#include "BenchBootServices.h"
#include "BrevaneQuery.h"
#include "CountingDBThread.h"
#include "DBThread.h"
#include "LocalCallback.h"
#include "LoadAverage.h"
#include "LocalChangePump.h"
#include "LogFile.h"
#include "MonitorSession.h"
#include "MonitorWriteQueue.h"
#include "SimScript.h"
#include "TerminalCommandNotices.h"
#include "TerminalSimulator.h"
#include "testing/ProcessFigures.h"
#include "testing/ScratchDir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t kFirstId = 1000;
constexpr const char* kCores = "0,1";
// The simulator's and this program's cores: the other four of the six the machine's other work
// shares, away from the server's.
constexpr int kSimulatorCores[] = {2, 3, 4, 5};
constexpr const char* kSimulatorCoresText = "2-5";
// The server's answer deadline less the way through the loopback: a poll the simulator read this
// late could not be answered in time.
constexpr double kLateMs = 1990;
constexpr const char* kMallocTunables = "glibc.malloc.tcache_count=0";
constexpr int kCommandEveryS = 2;
// After every session is held, for the answers to the first information requests.
constexpr int kSettleS = 5;
// Until the database thread answers this fast, the start-up writes are still under way.
constexpr int64_t kSettledPingUs = 100000;
// Then until the statements of one span are no longer fewer than a tenth below the span's before.
constexpr int kSettledSpanS = 5;
// A monitor session holds its connection and no other descriptor; the rest of a process (its
// database, listener, pipes, the sessions' shared epoll set) stays under the margin.
constexpr long kServerDescriptorsPerSession = 1;
constexpr long kMargin = 256;

std::string Mac(int index)
{
    char text[18];
    std::snprintf(text, sizeof text, "02:c0:00:00:%02x:%02x", (index >> 8) & 0xff, index & 0xff);
    return text;
}

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// How late a thread that sleeps 10 ms at a time wakes on the cores it runs on: the machine's own
// delay, which neither the server nor the simulator can make up for.
class CWakeProbe
{
public:
    CWakeProbe() : m_thread([this] { Run(); }) {}
    ~CWakeProbe()
    {
        m_stop = true;
        m_thread.join();
    }
    CWakeProbe(const CWakeProbe&) = delete;
    CWakeProbe& operator=(const CWakeProbe&) = delete;

    // The latest wake and the count of those 1 s or more late since the last call.
    std::string Take()
    {
        std::lock_guard lock(m_mutex);
        const std::string text = std::to_string(m_worstMs) + " " + std::to_string(m_overOneS);
        m_worstMs = m_overOneS = 0;
        return text;
    }

private:
    void Run()
    {
        constexpr auto kNap = std::chrono::milliseconds(10);
        while (!m_stop)
        {
            const Clock::time_point asked = Clock::now();
            std::this_thread::sleep_for(kNap);
            const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked - kNap);
            std::lock_guard lock(m_mutex);
            m_worstMs = std::max(m_worstMs, static_cast<int64_t>(late.count()));
            if (late >= std::chrono::seconds(1)) ++m_overOneS;
        }
    }

    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    int64_t m_worstMs = 0;
    int64_t m_overOneS = 0;
    std::thread m_thread;
};

bool DirectWrites()
{
    const char* writes = std::getenv("BENCH_MONITOR_WRITES");
    return writes && std::string(writes) == "direct";
}

// ---- the server child -------------------------------------------------------------------------

int Serve(int terminals, uint32_t consoles)
{
    CScratchDir folder;
    // The sessions that end on a failure say why in the log.
    const std::string log = folder.File("Brevane.log");
    GetLogFile().SetFileNamePattern(log);
    GetLogFile().SetEnabledMask(LOG_THREADS);
    CWakeProbe wakes;
    CCountingDBThread db;
    db.SetDatabaseFile(folder.File("Corviskline.db"));
    if (!db.StartThread()) return 1;
    CLocalChangePump changes(db);
    std::string rows = "Insert into Terminals (TerminalId, Attribute, Value) values ";
    for (int i = 0; i < terminals; ++i)
    {
        const std::string id = std::to_string(kFirstId + i);
        rows += std::string(i == 0 ? "" : ", ") + "(" + id + ", 'Name', 'T" + std::to_string(i) + "'), (" + id +
                ", 'MAC', '" + Mac(i) + "'), (" + id + ", 'Type', 'Terminal')";
    }
    RequireSql(db, rows);

    std::atomic<int> ended{0};
    std::atomic<int> failed{0};
    std::atomic<int> running{0};
    MonitorServices services;
    services.db = &db;
    services.slots = &GetThreadDataArray();
    services.consoleCount = [consoles] { return consoles; };
    services.watchTable = [](const std::shared_ptr<CEvent>& event, const std::string& table) {
        GetLocalCallback().RegisterEvent(event, table);
    };
    CTerminalCommandNotices notices(db, services.watchTable);
    services.commandNotices = &notices;
    std::unique_ptr<CMonitorWriteQueue> writes;
    if (!DirectWrites()) writes = std::make_unique<CMonitorWriteQueue>(db);
    services.writes = writes.get();
    ConnectionSessions sessions;
    sessions.monitor = [&](const ConnectionPeer& peer) {
        ++running;
        const int result = MonitorSession(services, peer);
        --running;
        ++ended;
        if (result != 0) ++failed;
        return result;
    };
    CBenchBootServices boot(db);
    AuthListenThread listener(boot, sessions);
    TerminalListenerOptions options;
    options.bindAddress = "127.0.0.1";
    options.port = 0;
    listener.Start(options);
    while (listener.GetPort() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::cout << "port " << listener.GetPort() << std::endl;
    for (std::string line; std::getline(std::cin, line);)
    {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        if (verb == "stats")
            std::cout << "stats " << db.statements.load() << " " << failed.load() << " " << running.load() << " "
                      << ended.load() << std::endl;
        if (verb == "ping")
        {
            const int64_t asked = NowNs();
            RequireSql(db, "SELECT 1");
            std::cout << "ping " << (NowNs() - asked) / 1000 << std::endl;
        }
        if (verb == "command")
        {
            int64_t id = 0;
            words >> id;
            const int64_t inserted = NowNs();
            // A command line other than restart, reboot or calibration needs the administer right.
            RequireSql(db, "Insert into TerminalCommands (TermId, IssuedBy, Cmd, WaitForAnswer, Permission) values (" +
                         std::to_string(id) + ", 'bench', 'echo bench', 0, 16)");
            std::cout << "inserted " << inserted << std::endl;
        }
        if (verb == "wakes") std::cout << "wakes " << wakes.Take() << std::endl;
        if (verb == "failures")
        {
            std::ifstream lines(log);
            int count = 0;
            std::string first;
            for (std::string text; std::getline(lines, text);)
                if (text.find(" failed: ") != std::string::npos && count++ == 0) first = text;
            std::cout << "failures " << count << " " << first << std::endl;
        }
        if (verb == "quit") break;
    }
    // Thousands of sessions need not be wound down one by one.
    std::_Exit(0);
}

// ---- the measuring parent ---------------------------------------------------------------------

// A child process on the two cores with a line dialogue on its standard input and output.
class CServerProcess
{
public:
    explicit CServerProcess(const std::vector<std::string>& command)
    {
        int toChild[2];
        int fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        m_pid = fork();
        if (m_pid == 0)
        {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            // As the server runs: without glibc's per-thread cache of freed blocks, which a
            // thread per session would multiply by thousands.
            setenv("GLIBC_TUNABLES", kMallocTunables, 1);
            std::vector<std::string> words = {"taskset", "-c", kCores};
            words.insert(words.end(), command.begin(), command.end());
            std::vector<char*> argv;
            for (std::string& word : words) argv.push_back(word.data());
            argv.push_back(nullptr);
            execvp("taskset", argv.data());
            std::_Exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        m_in = fdopen(toChild[1], "w");
        m_out = fdopen(fromChild[0], "r");
    }
    ~CServerProcess()
    {
        Say("quit");
        std::fclose(m_in);
        std::fclose(m_out);
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    CServerProcess(const CServerProcess&) = delete;
    CServerProcess& operator=(const CServerProcess&) = delete;

    void Say(const std::string& line)
    {
        std::fputs((line + "\n").c_str(), m_in);
        std::fflush(m_in);
    }
    std::vector<std::string> Answer()
    {
        char buffer[256] = {};
        if (!std::fgets(buffer, sizeof buffer, m_out)) throw std::runtime_error("server process ended");
        std::istringstream words(buffer);
        std::vector<std::string> answer;
        for (std::string word; words >> word;) answer.push_back(word);
        return answer;
    }
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    FILE* m_in = nullptr;
    FILE* m_out = nullptr;
};

// A field of /proc/<pid>/status ("VmRSS", "Threads", "Cpus_allowed_list"), as text.
std::string Status(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return line.substr(line.find_first_not_of(" \t", field.size() + 1));
    return {};
}

int OpenDescriptors(pid_t pid)
{
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir(("/proc/" + std::to_string(pid) + "/fd").c_str()),
                                                      closedir);
    int count = 0;
    if (folder)
        while (const dirent* entry = readdir(folder.get()))
            if (entry->d_name[0] != '.') ++count;
    return count;
}

struct ServerStats
{
    uint64_t statements = 0;
    int failed = 0;
    int running = 0;
};

ServerStats AskStats(CServerProcess& process)
{
    process.Say("stats");
    const std::vector<std::string> answer = process.Answer();
    if (answer.size() < 3 || answer[0] != "stats") throw std::runtime_error("no stats from the server");
    return {std::stoull(answer[1]), std::stoi(answer[2]), answer.size() > 3 ? std::stoi(answer[3]) : -1};
}

struct Figures
{
    std::string placement;
    double rampSeconds = 0;
    double settleSeconds = 0;
    int heldAtStart = -1;
    int heldAtEnd = -1;
    int endedEarly = 0;
    int terminalsFailed = 0;
    double cpuCores = 0;
    double kbPerSession = 0;
    int threads = 0;
    int descriptors = 0;
    double statementsPerSecond = 0;
    double statementsWithCommands = 0;
    double commandP99Ms = -1;
    double commandMaxMs = -1;
    int commandsAnswered = 0;
    int commandsSent = 0;
    std::string failures;
    // How long the simulator left the server's messages unread, before the measuring and in it.
    std::string simulatorStart;
    std::string simulatorMeasuring;
    // Sessions the terminals saw ended by the server or that failed, and how many of them had
    // read the server's last message late.
    int lostAsSeen = 0;
    int lostToSimulator = 0;
    // When the terminals saw their sessions lost, by 10 s from the start of the measuring.
    std::map<int, int> lostAt;
    // The server log's count of failed sessions and its first such line.
    std::string serverFailures;
    // The latest wake of a probe thread in the measuring and the count 1 s or more late ("ms count"),
    // on the server's cores and on the simulator's.
    std::string serverCoreWakes;
    std::string simulatorCoreWakes;
    // A few of the others: the last message's code, how long it waited unread and how long after
    // its arrival the session ended.
    std::string lostInTime;
    // The simulator's and this program's CPU in the measuring, in cores.
    double simulatorCores = 0;
};

// Peaks of the process's memory, threads and descriptors, sampled every 2 s over a window.
struct Peaks
{
    double rssKb = 0;
    int threads = 0;
    int descriptors = 0;

    void Sample(pid_t pid)
    {
        rssKb = std::max(rssKb, std::atof(Status(pid, "VmRSS").c_str()));
        threads = std::max(threads, std::atoi(Status(pid, "Threads").c_str()));
        descriptors = std::max(descriptors, OpenDescriptors(pid));
    }
};

termsim::SimScript TerminalScript(bool keyed, int seconds)
{
    termsim::SimScript script;
    if (keyed)
    {
        termsim::AppendOpening(script, 1, "");
        script.push_back(termsim::SimStep::Expect(termsim::SimStepKind::ExpectRawCode));
        script.push_back(termsim::SimStep::RawString("v03.10"));
        script.push_back(termsim::SimStep::Expect(termsim::SimStepKind::ExpectRawCode));
        script.push_back(termsim::SimStep::Key(termsim::SimKeyMode::Answer));
    }
    const std::string profile = "monitor " + std::to_string(seconds * 1000) + " answer 16=bench answer 6=v03.10";
    script.push_back(termsim::ParseSimScript(profile).at(0));
    return script;
}

// The terminals in batches, each played by a simulator thread of its own and started a second
// after the one before: one thread cannot answer thousands of terminals' polls within the
// 2-second deadline, and a plant's terminals do not all open their sessions in the same second.
class CTerminalBatches
{
public:
    static constexpr int kBatch = 500;

    static int SecondsToStart(int terminals) { return (terminals + kBatch - 1) / kBatch; }

    CTerminalBatches(const termsim::SimOptions& options, int terminals, bool keyed, int seconds)
        : m_starts(static_cast<size_t>(SecondsToStart(terminals))), m_results(m_starts.size())
    {
        for (size_t batch = 0; batch < m_starts.size(); ++batch)
        {
            std::vector<termsim::SimTerminalSpec> specs;
            const int end = std::min(terminals, static_cast<int>(batch + 1) * kBatch);
            for (int i = static_cast<int>(batch) * kBatch; i < end; ++i)
                specs.push_back({TerminalScript(keyed, seconds), Mac(i)});
            m_threads.emplace_back([this, options, batch, specs = std::move(specs)] {
                std::this_thread::sleep_for(std::chrono::seconds(batch));
                m_starts[batch] = NowNs();
                m_results[batch] = termsim::RunTerminals(options, specs);
            });
        }
    }
    ~CTerminalBatches() { Join(); }
    CTerminalBatches(const CTerminalBatches&) = delete;
    CTerminalBatches& operator=(const CTerminalBatches&) = delete;

    void Join()
    {
        for (std::thread& thread : m_threads)
            if (thread.joinable()) thread.join();
    }
    // After Join.
    const termsim::SimTerminalResult& Result(int terminal) const
    {
        return m_results[static_cast<size_t>(terminal / kBatch)][static_cast<size_t>(terminal % kBatch)];
    }
    int64_t StartNs(int terminal) const { return m_starts[static_cast<size_t>(terminal / kBatch)]; }

private:
    std::vector<int64_t> m_starts;
    std::vector<std::vector<termsim::SimTerminalResult>> m_results;
    std::vector<std::thread> m_threads;
};

// From each command's insert to the first code 9 its terminal saw after it.
void CommandLatencies(const std::vector<std::pair<int, int64_t>>& sent, const CTerminalBatches& terminals,
                      Figures& figures)
{
    std::vector<double> latencies;
    for (const auto& [terminal, sentNs] : sent)
    {
        const double sentMs = static_cast<double>(sentNs - terminals.StartNs(terminal)) / 1e6;
        for (const termsim::SimStepResult& step : terminals.Result(terminal).steps)
            if (step.name == "monitor-frame" && step.code == 9 && step.startMs >= sentMs)
            {
                latencies.push_back(step.startMs - sentMs);
                break;
            }
    }
    figures.commandsSent = static_cast<int>(sent.size());
    figures.commandsAnswered = static_cast<int>(latencies.size());
    if (latencies.empty()) return;
    std::sort(latencies.begin(), latencies.end());
    const size_t rank = (latencies.size() * 99 + 99) / 100;
    figures.commandP99Ms = latencies[std::min(latencies.size(), rank) - 1];
    figures.commandMaxMs = latencies.back();
}

// How long the simulator left what reached a terminal's socket unread: from the kernel's arrival
// to the end of the step that took it.
double Lag(const termsim::SimStepResult& step)
{
    return step.endMs - step.arrivedMs;
}

bool IsPoll(const termsim::SimStepResult& step)
{
    return step.name == "monitor-frame" && ((step.flags & 1) != 0 || (step.code == 1 && step.flags == 0));
}

std::string LagSummary(std::vector<double> lags)
{
    if (lags.empty()) return "nothing received";
    std::sort(lags.begin(), lags.end());
    const size_t rank = (lags.size() * 99 + 99) / 100;
    const auto late = lags.end() - std::lower_bound(lags.begin(), lags.end(), kLateMs);
    char text[160];
    std::snprintf(text, sizeof text, "p99 %.1f ms, max %.1f ms, %ld of %zu at 2 s or later", lags[rank - 1],
                  lags.back(), static_cast<long>(late), lags.size());
    return text;
}

// The simulator's lateness before the measuring and within it (startNs to endNs), and the lost
// sessions as the terminals saw them: a monitor step the server ended before its time, or a
// terminal that failed; lost to the simulator when it read the server's last message late.
void SimulatorFigures(const CTerminalBatches& terminals, int count, int monitorMs, int64_t startNs, int64_t endNs,
                      Figures& figures)
{
    std::vector<double> before;
    std::vector<double> within;
    for (int terminal = 0; terminal < count; ++terminal)
    {
        const termsim::SimTerminalResult& result = terminals.Result(terminal);
        const double startMs = static_cast<double>(startNs - terminals.StartNs(terminal)) / 1e6;
        const double endMs = static_cast<double>(endNs - terminals.StartNs(terminal)) / 1e6;
        const termsim::SimStepResult* last = nullptr;
        bool endedByServer = false;
        for (const termsim::SimStepResult& step : result.steps)
        {
            if (step.name == "monitor") endedByServer = step.endMs - step.startMs < monitorMs - 1000;
            if (step.arrivedMs < 0) continue;
            if (step.endMs < startMs)
                before.push_back(Lag(step));
            else if (step.endMs <= endMs && IsPoll(step))
                within.push_back(Lag(step));
            if (step.name != "monitor-frame" || IsPoll(step)) last = &step;
        }
        if (!endedByServer && result.ok) continue;
        ++figures.lostAsSeen;
        if (!result.steps.empty())
            ++figures.lostAt[static_cast<int>(std::floor((result.steps.back().endMs - startMs) / 10000)) * 10];
        if (last && Lag(*last) >= kLateMs)
            ++figures.lostToSimulator;
        else if (last && figures.lostAsSeen - figures.lostToSimulator <= 5)
        {
            char text[160];
            std::snprintf(text, sizeof text, " terminal %d %s code %u at %.0f s: read after %.0f ms, ended after %.0f ms;",
                          terminal, last->name.c_str(), last->code, last->arrivedMs / 1000, Lag(*last),
                          result.steps.back().endMs - last->arrivedMs);
            figures.lostInTime += text;
        }
    }
    figures.simulatorStart = LagSummary(std::move(before));
    figures.simulatorMeasuring = LagSummary(std::move(within));
}

// The pinned server, the terminals for the run's seconds and the figures; keyed says whether the
// terminals open a real monitor session (else they only answer the baseline's keep-alives), and
// only those runs get the commands window.
Figures Measure(const std::vector<std::string>& server, int terminals, int seconds, bool keyed)
{
    // Up to a quarter of the run (after the last batch started) for every session to be held.
    const int rampLimit = CTerminalBatches::SecondsToStart(terminals) + seconds / 4;
    const int window = seconds * 4 / 10;
    // The terminals stay for the windows and a little more; the baseline has no commands window.
    const int terminalSeconds = rampLimit + kSettleS + (keyed ? 2 : 1) * window + std::max(2, seconds / 10);
    CServerProcess process(server);
    CWakeProbe wakes;
    const std::vector<std::string> port = process.Answer();
    if (port.size() != 2 || port[0] != "port") throw std::runtime_error("no port from the server");
    Figures figures;
    figures.placement = Status(process.Pid(), "Cpus_allowed_list");
    const double rssBefore = std::atof(Status(process.Pid(), "VmRSS").c_str());

    termsim::SimOptions simulator;
    simulator.port = static_cast<uint16_t>(std::stoi(port[1]));
    simulator.receiveTimeoutMs = 60000;
    CTerminalBatches batches(simulator, terminals, keyed, terminalSeconds);

    const Clock::time_point ramp = Clock::now();
    while (AskStats(process).running < terminals && Clock::now() - ramp < std::chrono::seconds(rampLimit))
        std::this_thread::sleep_for(std::chrono::seconds(1));
    figures.rampSeconds = std::chrono::duration<double>(Clock::now() - ramp).count();
    std::this_thread::sleep_for(std::chrono::seconds(kSettleS));
    // The baseline has no database to wait for. The terminals stay for the longest ramp and 5 s:
    // the settling gets what the ramp left of that, so that no terminal ends its session before
    // the measuring does.
    const Clock::time_point settle = Clock::now();
    const Clock::time_point settledBy = ramp + std::chrono::seconds(rampLimit + kSettleS);
    while (keyed && Clock::now() < settledBy)
    {
        process.Say("ping");
        const std::vector<std::string> answer = process.Answer();
        if (answer.size() != 2 || answer[0] != "ping" || std::stoll(answer[1]) < kSettledPingUs) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    // The sessions' start-up writes trail on after the database answers quickly: until a span's
    // statements are no longer fewer than the span's before, they still count in the rate.
    for (uint64_t last = AskStats(process).statements, lastRate = 0;
         keyed && Clock::now() + std::chrono::seconds(kSettledSpanS) <= settledBy;)
    {
        std::this_thread::sleep_for(std::chrono::seconds(kSettledSpanS));
        const uint64_t statements = AskStats(process).statements;
        const uint64_t rate = statements - last;
        if (lastRate != 0 && rate * 10 >= lastRate * 9) break;
        last = statements;
        lastRate = rate;
    }
    figures.settleSeconds = std::chrono::duration<double>(Clock::now() - settle).count();
    const ServerStats start = AskStats(process);
    const int64_t measuringNs = NowNs();
    const double simulatorCpuStart = CpuSeconds(getpid());
    const auto serverWakes = [&process] {
        process.Say("wakes");
        const std::vector<std::string> answer = process.Answer();
        return answer.size() == 3 && answer[0] == "wakes" ? answer[1] + " " + answer[2] : std::string("- -");
    };
    if (keyed) serverWakes();
    wakes.Take();
    figures.heldAtStart = start.running;
    const double cpuStart = CpuSeconds(process.Pid());
    Peaks peaks;
    const Clock::time_point quiet = Clock::now();
    while (Clock::now() - quiet < std::chrono::seconds(window))
    {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        peaks.Sample(process.Pid());
    }
    const double quietSeconds = std::chrono::duration<double>(Clock::now() - quiet).count();
    figures.cpuCores = (CpuSeconds(process.Pid()) - cpuStart) / quietSeconds;
    ServerStats end = AskStats(process);
    figures.statementsPerSecond = static_cast<double>(end.statements - start.statements) / quietSeconds;

    std::vector<std::pair<int, int64_t>> sent;
    if (keyed)
    {
        const uint64_t statementsBefore = end.statements;
        const Clock::time_point commands = Clock::now();
        for (int next = 0; Clock::now() - commands < std::chrono::seconds(window); ++next)
        {
            // 97 is prime to every count, so no terminal gets two commands.
            const int terminal = next * 97 % terminals;
            process.Say("command " + std::to_string(kFirstId + terminal));
            sent.emplace_back(terminal, std::stoll(process.Answer().at(1)));
            std::this_thread::sleep_for(std::chrono::seconds(kCommandEveryS));
            peaks.Sample(process.Pid());
        }
        const double commandSeconds = std::chrono::duration<double>(Clock::now() - commands).count();
        end = AskStats(process);
        figures.statementsWithCommands = static_cast<double>(end.statements - statementsBefore) / commandSeconds;
    }
    // Read before the terminals end their sessions at the end of the run.
    figures.endedEarly = end.failed;
    figures.heldAtEnd = end.running;
    if (keyed)
    {
        process.Say("failures");
        const std::vector<std::string> answer = process.Answer();
        for (size_t word = 1; word < answer.size(); ++word) figures.serverFailures += " " + answer[word];
    }
    const int64_t measuredNs = NowNs();
    figures.simulatorCoreWakes = wakes.Take();
    if (keyed) figures.serverCoreWakes = serverWakes();
    figures.simulatorCores = (CpuSeconds(getpid()) - simulatorCpuStart) / (static_cast<double>(measuredNs - measuringNs) / 1e9);
    batches.Join();
    SimulatorFigures(batches, terminals, terminalSeconds * 1000, measuringNs, measuredNs, figures);
    figures.kbPerSession = (peaks.rssKb - rssBefore) / terminals;
    figures.threads = peaks.threads;
    figures.descriptors = peaks.descriptors;
    CommandLatencies(sent, batches, figures);
    std::map<std::string, int> errors;
    for (int terminal = 0; terminal < terminals; ++terminal)
        if (const termsim::SimTerminalResult& result = batches.Result(terminal); !result.ok)
        {
            ++figures.terminalsFailed;
            ++errors[result.steps.empty() ? result.error : result.steps.back().name + ": " + result.error];
        }
    for (const auto& [error, count] : errors) figures.failures += " " + std::to_string(count) + " \"" + error + "\";";
    return figures;
}

// The first number of a /proc file, 0 when it cannot be read.
long ProcNumber(const char* file)
{
    std::ifstream in(file);
    long value = 0;
    in >> value;
    return value;
}

// The threads of the whole system now (each holds a process id): the total of /proc/loadavg's
// running/total field; 0 when it cannot be read.
long ThreadsInUse()
{
    std::ifstream in("/proc/loadavg");
    std::string field;
    for (int i = 0; i < 4 && in >> field; ++i) {}
    const size_t slash = field.find('/');
    return slash == std::string::npos ? 0 : std::atol(field.c_str() + slash + 1);
}

// Raises this process's descriptor limit to the hard one (children inherit it) and prints the
// limits that bound the counts.
rlimit RaiseDescriptorLimit()
{
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    const rlim_t soft = files.rlim_cur;
    files.rlim_cur = files.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &files) != 0) getrlimit(RLIMIT_NOFILE, &files);
    rlimit processes{};
    getrlimit(RLIMIT_NPROC, &processes);
    const auto limit = [](rlim_t value) {
        return value == RLIM_INFINITY ? std::string("unlimited") : std::to_string(value);
    };
    std::printf("limits: descriptors per process %s (raised from %s; hard limit %s), threads of this user %s, "
                "threads-max %ld, pid_max %ld, max_map_count %ld\n",
                limit(files.rlim_cur).c_str(), limit(soft).c_str(), limit(files.rlim_max).c_str(),
                limit(processes.rlim_cur).c_str(), ProcNumber("/proc/sys/kernel/threads-max"),
                ProcNumber("/proc/sys/kernel/pid_max"), ProcNumber("/proc/sys/vm/max_map_count"));
    return files;
}

// Why the limits cannot hold the count, or empty.
std::string LimitProblem(const rlimit& files, int terminals)
{
    const long serverDescriptors = kServerDescriptorsPerSession * terminals + kMargin;
    if (files.rlim_cur != RLIM_INFINITY && static_cast<long>(files.rlim_cur) < serverDescriptors)
        return "the descriptor limit " + std::to_string(files.rlim_cur) + " cannot hold the server's " +
               std::to_string(serverDescriptors) +
               " (each session holds its connection)";
    rlimit processes{};
    getrlimit(RLIMIT_NPROC, &processes);
    const long systemThreads = ProcNumber("/proc/sys/kernel/threads-max");
    const long threads = terminals + kMargin;
    if (processes.rlim_cur != RLIM_INFINITY && static_cast<long>(processes.rlim_cur) < threads)
        return "the process limit " + std::to_string(processes.rlim_cur) + " cannot hold " + std::to_string(threads) +
               " threads";
    if (systemThreads < threads)
        return "threads-max " + std::to_string(systemThreads) + " cannot hold " + std::to_string(threads) + " threads";
    // Every thread of every process takes an id below pid_max: the ids free now bound the count.
    const long pidMax = ProcNumber("/proc/sys/kernel/pid_max");
    const long inUse = ThreadsInUse();
    if (pidMax - inUse < threads)
        return "pid_max " + std::to_string(pidMax) + " with " + std::to_string(inUse) + " ids in use cannot hold " +
               std::to_string(threads) + " threads";
    return {};
}

// The comma-separated counts of the variable, or the given ones.
std::vector<int> Counts(const char* variable, std::vector<int> counts)
{
    const char* text = std::getenv(variable);
    if (!text) return counts;
    counts.clear();
    std::istringstream list(text);
    for (std::string item; std::getline(list, item, ',');)
        if (!item.empty()) counts.push_back(std::atoi(item.c_str()));
    return counts;
}

std::string Ratio(double value, double baseline)
{
    char text[32];
    std::snprintf(text, sizeof text, baseline > 0 ? "x%.1f" : "x-", baseline > 0 ? value / baseline : 0.0);
    return text;
}

void Report(bool console, int terminals, int seconds, const Figures& monitor, const Figures& baseline)
{
    char p99[96] = "none answered";
    if (monitor.commandP99Ms >= 0)
        std::snprintf(p99, sizeof p99, "%.1f ms (max %.1f ms)", monitor.commandP99Ms, monitor.commandMaxMs);
    std::printf("%s, %d terminals, %d s, server on cores %s:\n"
                "  all sessions held after %.0f s (baseline %.0f s), database settled %.0f s later (writes %s); "
                "sessions held %d at the start and %d at the "
                "end of the measuring; lost %d (ended early by the server %d, terminals failed %d); baseline lost %d\n"
                "  CPU %.3f cores (baseline %.3f, %s); %.1f KB per session (baseline %.1f, %s); %d threads "
                "(baseline %d); %d descriptors (baseline %d)\n"
                "  %.1f statements/s without commands, %.1f with a command every %d s; insert to code 9 p99 %s, "
                "%d of %d commands seen\n",
                console ? "console (3 s polls)" : "no console (10 s polls)", terminals, seconds,
                monitor.placement.c_str(), monitor.rampSeconds, baseline.rampSeconds, monitor.settleSeconds,
                DirectWrites() ? "direct" : "batched", monitor.heldAtStart,
                monitor.heldAtEnd,
                monitor.endedEarly + monitor.terminalsFailed, monitor.endedEarly, monitor.terminalsFailed,
                baseline.endedEarly + baseline.terminalsFailed, monitor.cpuCores, baseline.cpuCores,
                Ratio(monitor.cpuCores, baseline.cpuCores).c_str(), monitor.kbPerSession, baseline.kbPerSession,
                Ratio(monitor.kbPerSession, baseline.kbPerSession).c_str(), monitor.threads, baseline.threads,
                monitor.descriptors, baseline.descriptors, monitor.statementsPerSecond, monitor.statementsWithCommands,
                kCommandEveryS, p99, monitor.commandsAnswered, monitor.commandsSent);
    std::printf("  as the terminals saw it: %d lost, %d of them with the server's last message read 2 s or more "
                "late by the simulator (baseline %d, %d)\n"
                "  simulator's lateness (kernel arrival to read) before the measuring: %s; polls while measuring: "
                "%s (baseline %s); simulator CPU while measuring %.2f cores (baseline %.2f)\n",
                monitor.lostAsSeen, monitor.lostToSimulator, baseline.lostAsSeen, baseline.lostToSimulator,
                monitor.simulatorStart.c_str(), monitor.simulatorMeasuring.c_str(),
                baseline.simulatorMeasuring.c_str(), monitor.simulatorCores, baseline.simulatorCores);
    if (!monitor.lostInTime.empty()) std::printf("  lost though read in time:%s\n", monitor.lostInTime.c_str());
    std::string lostAt;
    for (const auto& [seconds, count] : monitor.lostAt) lostAt += " " + std::to_string(count) + " at " + std::to_string(seconds) + " s;";
    if (!lostAt.empty()) std::printf("  lost by 10 s from the start of the measuring:%s\n", lostAt.c_str());
    std::printf("  sessions failed in the server's log:%s\n", monitor.serverFailures.c_str());
    std::printf("  a thread's wake 10 ms after it asked, while measuring, latest and count 1 s or more late: on the "
                "server's cores %s, on the simulator's %s (in the baseline's run %s)\n",
                monitor.serverCoreWakes.c_str(), monitor.simulatorCoreWakes.c_str(),
                baseline.simulatorCoreWakes.c_str());
    if (!monitor.failures.empty()) std::printf("  terminals' errors:%s\n", monitor.failures.c_str());
    if (!baseline.failures.empty()) std::printf("  baseline terminals' errors:%s\n", baseline.failures.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--serve")
        return Serve(std::atoi(argv[2]), static_cast<uint32_t>(std::atoi(argv[3])));
    const char* shortened = std::getenv("BENCH_MONITOR_SECONDS");
    const char* chosenPolls = std::getenv("BENCH_MONITOR_POLLS");
    const std::string polls = chosenPolls ? chosenPolls : "console";
    const std::string self = argv[0];
    // Before any thread starts, so that every simulator thread inherits it; the server's taskset
    // places it apart.
    cpu_set_t cores;
    CPU_ZERO(&cores);
    for (const int core : kSimulatorCores) CPU_SET(core, &cores);
    const bool placed = sched_setaffinity(0, sizeof cores, &cores) == 0;
    std::printf("server pinned with taskset -c %s; simulator and this program %s %s; %ld cores online\n", kCores,
                placed ? "pinned to" : "could not be pinned to", kSimulatorCoresText, sysconf(_SC_NPROCESSORS_ONLN));
    const rlimit files = RaiseDescriptorLimit();
    for (const bool console : {true, false})
    {
        if (polls != "both" && polls != (console ? "console" : "none")) continue;
        for (const int terminals : Counts("BENCH_MONITOR_TERMINALS", {10000}))
        {
            const int seconds = shortened ? std::atoi(shortened) : terminals >= 10000 ? 300 : 120;
            if (const std::string problem = LimitProblem(files, terminals); !problem.empty())
            {
                std::printf("%s, %d terminals: not run: %s\n", console ? "console" : "no console", terminals,
                            problem.c_str());
                std::fflush(stdout);
                continue;
            }
            const std::string loadBefore = LoadAverage();
            const Figures monitor = Measure({self, "--serve", std::to_string(terminals), console ? "1" : "0"},
                                            terminals, seconds, true);
            const Figures baseline = Measure({BASELINE_SERVER, console ? "3000" : "10000"}, terminals, seconds, false);
            Report(console, terminals, seconds, monitor, baseline);
            std::printf("  load average before %s, after %s\n", loadBefore.c_str(), LoadAverage().c_str());
            std::fflush(stdout);
        }
    }
    return 0;
}
