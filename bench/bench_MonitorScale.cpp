// Monitor sessions at scale: 1,000, 5,000 and 10,000 simulated terminals hold keyed monitor sessions
// with a server pinned to two cores (taskset), with a console counted (3 s polls) and without
// (10 s), 2 minutes at the lower counts and 5 at 10,000 (BENCH_MONITOR_SECONDS shortens every run
// to that many seconds). Reports sessions lost to the 2-second answer deadline (must be 0), server
// CPU, memory per session, threads, statements per second on the configuration database thread and
// p99 from a TerminalCommands insert to the code 9 at the terminal. The baseline in the same run is
// a thread-per-connection keep-alive server (tools/monitorbaseline) holding the same connections
// with the same poll pattern; the report gives the ratios.
//
// The server runs as a child process of this program ("--serve <terminals> <consoles>") so that
// it can be pinned and measured alone; it takes "stats", "command <terminal id>" and "quit" on
// its input.
#include "AuthListenThread.h"
#include "BenchBootServices.h"
#include "BrevaneQuery.h"
#include "CountingDBThread.h"
#include "DBThread.h"
#include "MonitorSession.h"
#include "SimScript.h"
#include "TerminalSimulator.h"
#include "testing/ScratchDir.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t kFirstId = 1000;
constexpr const char* kCores = "0,1";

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

// ---- the server child -------------------------------------------------------------------------

void Exec(CDBThread& db, const std::string& sql)
{
    CBrevaneQuery query;
    query.SetSql(sql);
    if (query.Execute(db) != 0) throw std::runtime_error(sql.substr(0, 80) + ": " + query.GetErrorText());
}

int Serve(int terminals, uint32_t consoles)
{
    CScratchDir folder;
    CCountingDBThread db;
    db.SetDatabaseFile(folder.File("Corviskline.db"));
    if (!db.StartThread()) return 1;
    std::string rows = "Insert into Terminals (TerminalId, Attribute, Value) values ";
    for (int i = 0; i < terminals; ++i)
    {
        const std::string id = std::to_string(kFirstId + i);
        rows += std::string(i == 0 ? "" : ", ") + "(" + id + ", 'Name', 'T" + std::to_string(i) + "'), (" + id +
                ", 'MAC', '" + Mac(i) + "'), (" + id + ", 'Type', 'Terminal')";
    }
    Exec(db, rows);

    std::atomic<int> lost{0};
    MonitorServices services;
    services.db = &db;
    services.slots = &GetThreadDataArray();
    services.consoleCount = [consoles] { return consoles; };
    ConnectionSessions sessions;
    sessions.monitor = [&](const ConnectionPeer& peer) {
        const int result = MonitorSession(services, peer);
        if (result == -1) ++lost;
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
        if (verb == "stats") std::cout << "stats " << db.statements.load() << " " << lost.load() << std::endl;
        if (verb == "command")
        {
            int64_t id = 0;
            words >> id;
            const int64_t inserted = NowNs();
            Exec(db, "Insert into TerminalCommands (TermId, IssuedBy, Cmd, WaitForAnswer, Permission) values (" +
                         std::to_string(id) + ", 'bench', 'echo bench', 0, 0)");
            std::cout << "inserted " << inserted << std::endl;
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
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) throw std::runtime_error("pipe");
        m_pid = fork();
        if (m_pid == 0)
        {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            close(toChild[1]);
            close(fromChild[0]);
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

// CPU seconds of the process and all its threads.
double CpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int index = 3; fields >> field && index <= 15; ++index)
        if (index == 14 || index == 15) ticks += std::stod(field);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Figures
{
    int lost = 0;
    double cpuCores = 0;
    double kbPerSession = 0;
    int threads = 0;
    double statementsPerSecond = 0;
    double commandP99Ms = -1;
    int commandsAnswered = 0;
    int commandsSent = 0;
    std::string placement;
};

// The pinned server, the terminals for the given seconds and the figures; keyed says whether the
// terminals open a real monitor session (else they only answer the baseline's keep-alives).
Figures Measure(const std::vector<std::string>& server, int terminals, int seconds, bool keyed, bool commands)
{
    CServerProcess process(server);
    const std::vector<std::string> port = process.Answer();
    if (port.size() != 2 || port[0] != "port") throw std::runtime_error("no port from the server");
    Figures figures;
    figures.placement = Status(process.Pid(), "Cpus_allowed_list");
    const double rssBefore = std::atof(Status(process.Pid(), "VmRSS").c_str());

    std::vector<termsim::SimTerminalSpec> specs(static_cast<size_t>(terminals));
    const std::string profile = "monitor " + std::to_string(seconds * 1000) + " answer 16=bench answer 6=v03.10";
    const termsim::SimStep served = termsim::ParseSimScript(profile).at(0);
    for (int i = 0; i < terminals; ++i)
    {
        termsim::SimScript& script = specs[static_cast<size_t>(i)].script;
        if (keyed)
        {
            termsim::AppendOpening(script, 1, "");
            script.push_back(termsim::SimStep::Expect(termsim::SimStepKind::ExpectRawCode));
            script.push_back(termsim::SimStep::RawString("v03.10"));
            script.push_back(termsim::SimStep::Expect(termsim::SimStepKind::ExpectRawCode));
            script.push_back(termsim::SimStep::Key(termsim::SimKeyMode::Answer));
        }
        script.push_back(served);
        specs[static_cast<size_t>(i)].mac = Mac(i);
    }
    termsim::SimOptions simulator;
    simulator.port = static_cast<uint16_t>(std::stoi(port[1]));
    simulator.receiveTimeoutMs = 60000;
    const int64_t simStart = NowNs();
    std::vector<termsim::SimTerminalResult> results;
    std::thread terminalsThread([&] { results = termsim::RunTerminals(simulator, specs); });

    // Sessions settle for a tenth of the run before the measured part starts.
    std::this_thread::sleep_for(std::chrono::seconds(std::max(1, seconds / 10)));
    process.Say("stats");
    const uint64_t statementsBefore = std::stoull(process.Answer().at(1));
    const double cpuBefore = CpuSeconds(process.Pid());
    const Clock::time_point measured = Clock::now();
    std::map<int, int64_t> commandSent;
    double rssPeak = 0;
    int next = 0;
    while (Clock::now() - measured < std::chrono::seconds(seconds * 8 / 10))
    {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        rssPeak = std::max(rssPeak, std::atof(Status(process.Pid(), "VmRSS").c_str()));
        figures.threads = std::max(figures.threads, std::atoi(Status(process.Pid(), "Threads").c_str()));
        if (!commands) continue;
        const int terminal = next++ * 97 % terminals;
        process.Say("command " + std::to_string(kFirstId + terminal));
        commandSent[terminal] = std::stoll(process.Answer().at(1));
    }
    const double wall = std::chrono::duration<double>(Clock::now() - measured).count();
    figures.cpuCores = (CpuSeconds(process.Pid()) - cpuBefore) / wall;
    process.Say("stats");
    const std::vector<std::string> stats = process.Answer();
    figures.statementsPerSecond = static_cast<double>(std::stoull(stats.at(1)) - statementsBefore) / wall;
    // Counted before the terminals end their sessions at the end of the run.
    figures.lost = std::stoi(stats.at(2));
    terminalsThread.join();
    figures.kbPerSession = (rssPeak - rssBefore) / terminals;

    std::vector<double> latencies;
    for (const auto& [terminal, sentNs] : commandSent)
    {
        ++figures.commandsSent;
        for (const termsim::SimStepResult& step : results[static_cast<size_t>(terminal)].steps)
        {
            const double atMs = static_cast<double>(simStart) / 1e6 + step.endMs;
            if (step.code != 9 || atMs < static_cast<double>(sentNs) / 1e6) continue;
            latencies.push_back(atMs - static_cast<double>(sentNs) / 1e6);
            break;
        }
    }
    figures.commandsAnswered = static_cast<int>(latencies.size());
    if (!latencies.empty())
    {
        std::sort(latencies.begin(), latencies.end());
        figures.commandP99Ms = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    }
    for (const termsim::SimTerminalResult& result : results)
        if (!result.ok) ++figures.lost;
    return figures;
}

// The descriptors and threads the count needs (server and simulator in this one machine).
std::string LimitProblem(int terminals)
{
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    const rlim_t needed = static_cast<rlim_t>(terminals) * 2 + 256;
    if (files.rlim_cur < needed)
        return "descriptor limit " + std::to_string(files.rlim_cur) + " cannot hold " + std::to_string(needed);
    rlimit processes{};
    getrlimit(RLIMIT_NPROC, &processes);
    std::ifstream threadsMax("/proc/sys/kernel/threads-max");
    long systemThreads = 0;
    threadsMax >> systemThreads;
    const long neededThreads = terminals + 256L;
    if (processes.rlim_cur != RLIM_INFINITY && static_cast<long>(processes.rlim_cur) < neededThreads)
        return "process limit " + std::to_string(processes.rlim_cur) + " cannot hold " + std::to_string(neededThreads) +
               " threads";
    if (systemThreads < neededThreads)
        return "threads-max " + std::to_string(systemThreads) + " cannot hold " + std::to_string(neededThreads);
    return {};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--serve")
        return Serve(std::atoi(argv[2]), static_cast<uint32_t>(std::atoi(argv[3])));
    const char* shortened = std::getenv("BENCH_MONITOR_SECONDS");
    const std::string self = argv[0];
    std::printf("server pinned with taskset -c %s; simulator and this program unpinned\n", kCores);
    for (const int consoles : {1, 0})
    {
        for (const int terminals : {1000, 5000, 10000})
        {
            const int seconds = shortened ? std::atoi(shortened) : terminals == 10000 ? 300 : 120;
            if (const std::string problem = LimitProblem(terminals); !problem.empty())
            {
                std::printf("%d terminals: not run: %s\n", terminals, problem.c_str());
                continue;
            }
            const std::string period = consoles ? "3000" : "10000";
            const Figures monitor = Measure({self, "--serve", std::to_string(terminals), std::to_string(consoles)},
                                            terminals, seconds, true, true);
            const Figures baseline = Measure({BASELINE_SERVER, period}, terminals, seconds, false, false);
            std::printf("%s, %d terminals, %d s on cores %s: lost %d (baseline %d); CPU %.3f cores (baseline %.3f, "
                        "x%.1f); %.1f KB per session (baseline %.1f, x%.1f); %d threads (baseline %d); %.1f "
                        "statements/s; command to code 9 p99 %s (%d of %d seen)\n",
                        consoles ? "console (3 s polls)" : "no console (10 s polls)", terminals, seconds,
                        monitor.placement.c_str(), monitor.lost, baseline.lost, monitor.cpuCores, baseline.cpuCores,
                        baseline.cpuCores > 0 ? monitor.cpuCores / baseline.cpuCores : 0.0, monitor.kbPerSession,
                        baseline.kbPerSession,
                        baseline.kbPerSession > 0 ? monitor.kbPerSession / baseline.kbPerSession : 0.0,
                        monitor.threads, baseline.threads, monitor.statementsPerSecond,
                        monitor.commandP99Ms < 0 ? "none (no command executor answered)"
                                                 : (std::to_string(monitor.commandP99Ms) + " ms").c_str(),
                        monitor.commandsAnswered, monitor.commandsSent);
            std::fflush(stdout);
        }
    }
    return 0;
}
