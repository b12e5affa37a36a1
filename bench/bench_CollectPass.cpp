// Collection passes of terminal-server monitors through the real database threads, against
// simulated servers (the termservers tests' simulator behind the real WMI and terminal-services
// objects) of 300 processes, 8 processors and 150 sessions, every data table due in every pass.
// The servers are load balanced, so a pass also writes history rows, and the monitor loop scores
// the server's display clients after it (each score statement on its own, as the loop runs them).
//
// One server: the whole pass (queries, then one batch per database), its write alone (the rows of
// one pass as one batch on the configuration thread and one on the history thread), and the same
// statements sent one request each, in the same run; the ratio shows what the one batch per
// database saves. Then 50 monitors pass at once, each against its own server: the configuration
// thread's statements per second through the two collection slots as the monitor loop takes them
// (scoring outside the slot), with every monitor writing at the same time, and that without the
// scoring (the batches alone).
// BENCH_COLLECT_ROUNDS (default 10) and BENCH_COLLECT_PASSES (passes per monitor, default 5)
// replace the counts.
#include "CountingDBThread.h"
#include "DataTable.h"
#include "EvenloadLoad.h"
#include "HistoryDBThread.h"
#include "LocalChangePump.h"
#include "Percentile.h"
#include "SimTermServers.h"
#include "SqlVariableArray.h"
#include "StringArrayEx.h"
#include "TSAPI.h"
#include "TablePolicy.h"
#include "TermServHost.h"
#include "TermServMonitor.h"
#include "WMIServer.h"
#include "testing/DBThreadSql.h"
#include "testing/ScratchDir.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Each simulated server gets this load, and the history rows and statement counts follow from it,
// so figures from runs with different sizes can't be compared.
constexpr int kProcesses = 300;
constexpr int kProcessors = 8;
constexpr int kSessions = 150;
constexpr int kMonitors = 50;
// The same cookie goes with each table and each pass, so all the requests come from one and the
// same console.
constexpr int32_t kConsoleCookie = 5;
// Every server is a member of both load-balanced display clients.
constexpr int kDisplayClients = 2;

// Unset, non-numeric, zero and negative settings all give the fallback. With the positive
// fallbacks used in main the result is at least 1, which the divisions by rounds and passes rely
// on. atoi stops at the first non-digit, so "20x" counts as 20.
int EnvCount(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    const int value = text ? std::atoi(text) : 0;
    return value > 0 ? value : fallback;
}

// Converting to a double duration keeps the fraction: 1,500,000 ns gives 1.5, where an integer
// cast would give 1.
double Ms(Clock::duration elapsed) { return std::chrono::duration<double, std::milli>(elapsed).count(); }

// The monitors see a started, running master, and events are dropped, so raising one adds no
// database work to the figures. It holds references only: both database threads must outlive it
// and each monitor built on it.
class BenchHost final : public ITermServHost
{
public:
    BenchHost(CDBThread& config, CDBThread& history) : m_config(config), m_history(history) {}
    CDBThread& ConfigDB() override { return m_config; }
    CDBThread& HistoryDB() override { return m_history; }
    bool IsStarting() override { return false; }
    bool IsStopping() override { return false; }
    bool IsMaster() override { return true; }
    void RaiseEvent(const std::string&, const std::string&) override {}
    void AddLocalEventHistory(const std::string&, const std::string&, const std::string&, int64_t, const std::string&,
                              const std::string&) override
    {
    }

private:
    CDBThread& m_config;
    CDBThread& m_history;
};

// The figures are the same for each processor and in each query, so passes do equal work and
// differ only in timing. User and privileged time add up to the processor time: 15,000,000 +
// 5,000,000 = 20,000,000.
SimProperties ProcessorSample(const std::string& name)
{
    return {{"Name", name},
            {"TimeStamp_Sys100NS", std::string("50000000")},
            {"Timestamp_PerfTime", std::string("5000000")},
            {"Frequency_PerfTime", std::string("1000")},
            {"PercentProcessorTime", std::string("20000000")},
            {"PercentUserTime", std::string("15000000")},
            {"PercentPrivilegedTime", std::string("5000000")}};
}

// Must run before the log-on, since it registers the account that the WatchedServer constructor
// then connects with. The data isn't changed afterwards, so each pass reads the same server.
void FillServer(SimServer& server, const std::string& name)
{
    // The key is the server name, a backslash and the user, matching the name, "admin" and "pw"
    // that the WMI and terminal-services objects are given.
    server.accounts[name + "\\admin"] = "pw";
    auto& processes = server.classes["Win32_Process"];
    // Session ids run through 0 to 150 by the remainder of 151: process 150 is in session 150,
    // process 151 in session 0 and process 152 in session 1. The names repeat after 40, from
    // line0.exe to line39.exe.
    for (int id = 1; id <= kProcesses; ++id)
        processes.push_back({{"ProcessId", int32_t(4 * id)},
                             {"SessionId", int32_t(id % (kSessions + 1))},
                             {"Name", "line" + std::to_string(id % 40) + ".exe"},
                             {"KernelModeTime", std::to_string(1000 * id)},
                             {"UserModeTime", std::to_string(3000 * id)}});
    auto& inventory = server.classes["Win32_Processor"];
    auto& samples = server.classes["Win32_PerfRawData_PerfOS_Processor"];
    // Each processor needs an inventory entry and a performance sample; they carry the same
    // number, "CPU3" in one and "3" in the other.
    for (int cpu = 0; cpu < kProcessors; ++cpu)
    {
        inventory.push_back({{"DeviceId", "CPU" + std::to_string(cpu)},
                             {"CurrentClockSpeed", int32_t(2400)},
                             {"ExtClock", int32_t(100)},
                             {"Availability", int32_t(3)},
                             {"Manufacturer", std::string("GenuineIntel")},
                             {"Name", std::string("Xeon")},
                             {"L2CacheSize", int32_t(1024)}});
        samples.push_back(ProcessorSample(std::to_string(cpu)));
    }
    // A ninth sample, beside the eight numbered ones, which has no inventory entry.
    samples.push_back(ProcessorSample("_Total"));
    server.classes["Win32_OperatingSystem"] = {{{"TotalVisibleMemorySize", std::string("16000000")},
                                                {"Caption", std::string("Server")},
                                                {"Version", std::string("5.2.3790")},
                                                {"FreePhysicalMemory", std::string("6000000")},
                                                {"FreeVirtualMemory", std::string("20000000")},
                                                {"TotalVirtualMemorySize", std::string("32000000")}}};
    // The counters agree with the sessions built below: every fifth of the 150 ids gets state 4,
    // which makes 30, and the other 120 get state 0.
    server.classes["Win32_PerfRawData_TermService_TerminalServices"] = {
        {{"ActiveSessions", int32_t(kSessions - 30)}, {"InactiveSessions", int32_t(30)}, {"TotalSessions", int32_t(kSessions)}}};
    // Ids start at 1, so session 0, which one process refers to, has no entry here.
    for (uint32_t id = 1; id <= kSessions; ++id)
    {
        SimSession session{id, "RDP-Tcp#" + std::to_string(id), id % 5 == 0 ? 4 : 0, {}};
        session.info[0] = CSimTermServers::Text("C:\\Lines\\line.exe");
        session.info[5] = CSimTermServers::Text("op" + std::to_string(id));
        session.info[7] = CSimTermServers::Text("PLANT");
        session.info[10] = CSimTermServers::Text("THIN-" + std::to_string(id));
        // The id is split over the last two bytes so that each session has its own address: 150
        // gives 0 and 150, and an id of 300 would give 1 and 44.
        session.info[14] = CSimTermServers::Address(2, {0, 0, 10, 1, uint8_t(id / 256), uint8_t(id % 256)});
        session.info[16] = CSimTermServers::Number(2, 2);
        server.sessions.push_back(std::move(session));
    }
}

// One monitor without its thread, logged on to its own simulated server; the bench runs its passes.
struct WatchedServer
{
    // The simulator has to be filled and its backend taken before the two clients can log on. A
    // failed log-on throws here, so a constructed server is always connected. The host and the
    // slots are the caller's and must outlive this object.
    WatchedServer(int64_t id, ITermServHost& host, CollectionSlots& slots)
        : name("ts" + std::to_string(id)),
          monitor(id, TermServIdentity{name, "", "admin", "pw", true}, host, slots)
    {
        FillServer(sim.AddServer(name), name);
        backend = sim.Backend();
        wmi = std::make_unique<WMIServer>(backend.wmi, name, name, "admin", "pw");
        wts = std::make_unique<CTSAPI>(backend, name, name, "admin", "pw");
        if (wmi->Connect() != S_OK || !wts->OpenServer()) throw std::runtime_error(name + ": no log-on");
    }

    // Every data table due, as right after a console asked for each.
    void Collect(CDBThread& config)
    {
        // The requests are made anew before each pass, inside the time the caller measures, so
        // that no pass finds a table that is not due and skips its query.
        for (int table = 0; table < kDataTableCount; ++table)
            monitor.AddClientCollector(DataTableName(table), kConsoleCookie);
        const int flags = monitor.Collect(*wmi, *wts, config);
        // Comes before the check of the flags, so the simulator is cleared after a failed pass as
        // well.
        sim.ClearCalls();
        // Only the failure bit counts; other flags may be set on a good pass. Throwing keeps a
        // pass that did less work out of the figures.
        if (flags & kCollectFailed) throw std::runtime_error(name + ": a query of the pass failed");
    }

    // The loop's step after a pass that read processors, OS or session figures.
    void Score(CDBThread& config, CDBThread& history)
    {
        CDataTable rows;
        SelectEvenloadLoadRows(config, monitor.ServerId(), rows);
        // Databases inserts one load row per display client for each server, so two are expected.
        // Any other number would mean timing a different amount of work.
        if (rows.GetRowCount() != kDisplayClients) throw std::runtime_error(name + ": no load rows to score");
        // The target points at this object's zeroMemoryLogged, not at a local, so what one scoring
        // sets there is still seen by the next.
        const EvenloadTarget target{config, &history, name, &zeroMemoryLogged};
        for (int64_t row = 0; row < rows.GetRowCount(); ++row) UpdateEvenloadLoad(target, rows, row, "OK");
        monitor.CheckThresholds(rows);
    }

    // Members are built in the order they are declared, and the monitor's identity is made from
    // the name, so it must stay above the monitor. The simulator and backend stand before the two
    // clients for the same reason and are destroyed after them.
    std::string name;
    CSimTermServers sim;
    TermServBackend backend;
    std::unique_ptr<WMIServer> wmi;
    std::unique_ptr<CTSAPI> wts;
    TermServMonitor monitor;
    bool zeroMemoryLogged = false;
};

// The statements a pass writes for one server's results, with their values.
struct PassRows
{
    CStringArrayEx config;
    CSqlVariableArray configValues;
    CStringArrayEx history;
    CSqlVariableArray historyValues;
};

// Runs the five queries itself and has the monitor turn the results into statements, so that
// OneServer can send the same rows again and again, batched or singly, without querying. The first
// query that fails ends it with an exception.
PassRows RowsOfOnePass(WatchedServer& server)
{
    WTSProcessList processes;
    WTSProcessorList processors;
    WTSSessionList sessions;
    WTS_OS_INFORMATION os;
    WTS_SESSIONS counters;
    if (!server.wmi->GetProcesses(processes) || !server.wmi->GetProcessors(processors) ||
        !server.wmi->GetOSInfo(os) || !server.wmi->GetSessionCounts(counters) ||
        !server.wts->EnumerateSessions(sessions, true))
        throw std::runtime_error("the simulated server did not answer");
    PassRows rows;
    server.monitor.WriteCollectedData(rows.config, rows.configValues, rows.history, rows.historyValues,
                                      server.wmi->GetServerName(), &os, processes, processors, &counters, sessions);
    return rows;
}

// The statement is an array of one, because Send and the database thread take arrays; both ways of
// sending thus go through the same call.
struct Request
{
    CStringArrayEx statement;
    CSqlVariableArray values;
};

// Each statement alone with the values of its placeholders.
std::vector<Request> OnePerStatement(const CStringArrayEx& statements, const CSqlVariableArray& values)
{
    std::vector<Request> requests;
    // Index of the first value not yet handed out. Statements with 2 and 3 placeholders take
    // values 0 to 1 and then 2 to 4, leaving next at 5.
    size_t next = 0;
    for (const std::string& sql : statements)
    {
        // Counts question marks by character, so the statements must not hold one inside quoted
        // text; it would shift the values of each statement after it.
        const auto count = static_cast<size_t>(std::count(sql.begin(), sql.end(), '?'));
        // Checked before the iterators are formed, as a range past the end of the values would be
        // undefined behaviour.
        if (next + count > values.size()) throw std::runtime_error("fewer values than placeholders");
        Request request;
        request.statement.push_back(sql);
        request.values.assign(values.begin() + static_cast<ptrdiff_t>(next),
                              values.begin() + static_cast<ptrdiff_t>(next + count));
        next += count;
        requests.push_back(std::move(request));
    }
    return requests;
}

// Sends all statements as one request. An empty list sends nothing, so a database without rows
// costs no round trip. The callers pass forward as 0 for the configuration thread and 1 for the
// history thread.
void Send(CDBThread& db, const CStringArrayEx& statements, const CSqlVariableArray& values, int forward)
{
    if (statements.empty()) return;
    const int rc = db.ExecuteQueries(statements, &values, nullptr, "System", kAllRights, forward);
    // A batch reports one code for all its statements, so the message can only name the first one,
    // which need not be the one that failed.
    if (rc != 0) throw std::runtime_error("batch failed with " + std::to_string(rc) + ": " + statements.front());
}

// The servers' rows and the display clients they balance, as the server core keeps them.
struct Databases
{
    // The file names must be set before the threads start, and the pump needs the started
    // configuration thread. Servers get the ids 1 to servers, the same ids the WatchedServer
    // objects use.
    explicit Databases(int servers)
    {
        config.SetDatabaseFile(folder.File("Corviskline.db"));
        history.SetDatabaseFile(folder.File("History.db"));
        if (!config.StartThread() || !history.StartThread()) throw std::runtime_error("database did not start");
        pump = std::make_unique<CLocalChangePump>(config);
        std::string list;
        for (int id = 1; id <= servers; ++id)
        {
            const std::string n = std::to_string(id);
            // Builds the member list of the display clients, "1;2;3" for three servers. It is
            // complete only after the loop, which is why the groups are inserted last.
            list += (id == 1 ? "" : ";") + n;
            RequireSql(config, "Insert into TerminalServers (id, Name, HostName, LoadBalanced) values (" + n + ", 'ts" +
                                   n + "', 'ts" + n + "', 1)");
            RequireSql(config, "Insert into EvenloadStatus (ServerId, Status) values (" + n + ", 'OK')");
            for (int group = 1; group <= kDisplayClients; ++group)
                RequireSql(config, "Insert into EvenloadLoad (ServerId, GroupId, Load) values (" + n + ", " +
                                       std::to_string(group) + ", -1)");
        }
        for (int group = 1; group <= kDisplayClients; ++group)
            RequireSql(config, "Insert into TerminalServerGroups (id, Name, GroupType, TerminalServers, LoadBalanced) "
                               "values (" + std::to_string(group) + ", 'Line " + std::to_string(group) +
                                   "', 'RDP', '" + list + "', 1)");
    }
    // Declared first so that it is destroyed last, after the threads that have their database
    // files in it. The pump and the host refer to the threads above them and go before them.
    CScratchDir folder;
    CCountingDBThread config;
    CHistoryDBThread history;
    std::unique_ptr<CLocalChangePump> pump;
    BenchHost host{config, history};
};

// Runs the four measurements in turn within each round, so that a slow spell of the machine falls
// on all of them and not on one side of the ratio.
void OneServer(int rounds)
{
    Databases dbs(1);
    // Only the monitor's constructor needs the slots here; with a single server nothing waits for
    // one.
    CollectionSlots slots{2};
    WatchedServer server(1, dbs.host, slots);
    // An untimed pass and scoring, so that first-time work and first inserts stay out of the
    // medians.
    server.Collect(dbs.config);
    server.Score(dbs.config, dbs.history);
    const PassRows rows = RowsOfOnePass(server);
    // The statements are split up before the clock starts, so the single requests are charged for
    // sending only.
    const std::vector<Request> configSingles = OnePerStatement(rows.config, rows.configValues);
    const std::vector<Request> historySingles = OnePerStatement(rows.history, rows.historyValues);

    std::vector<double> passMs, scoreMs, batchMs, singleMs;
    uint64_t passStatements = 0, scoreStatements = 0, batchStatements = 0, singleStatements = 0;
    for (int round = 0; round < rounds; ++round)
    {
        // The counter belongs to the configuration thread and only grows, so each step takes the
        // difference. History statements are part of the times but not of these counts.
        uint64_t before = dbs.config.statements.load();
        Clock::time_point start = Clock::now();
        server.Collect(dbs.config);
        passMs.push_back(Ms(Clock::now() - start));
        passStatements += dbs.config.statements.load() - before;

        before = dbs.config.statements.load();
        start = Clock::now();
        server.Score(dbs.config, dbs.history);
        scoreMs.push_back(Ms(Clock::now() - start));
        scoreStatements += dbs.config.statements.load() - before;

        before = dbs.config.statements.load();
        start = Clock::now();
        Send(dbs.config, rows.config, rows.configValues, 0);
        Send(dbs.history, rows.history, rows.historyValues, 1);
        batchMs.push_back(Ms(Clock::now() - start));
        batchStatements += dbs.config.statements.load() - before;

        before = dbs.config.statements.load();
        start = Clock::now();
        for (const Request& request : configSingles) Send(dbs.config, request.statement, request.values, 0);
        for (const Request& request : historySingles) Send(dbs.history, request.statement, request.values, 1);
        singleMs.push_back(Ms(Clock::now() - start));
        singleStatements += dbs.config.statements.load() - before;
    }
    // The median keeps a few slow rounds from deciding the ratio.
    const double batch = Percentile(batchMs, 0.5);
    const double single = Percentile(singleMs, 0.5);
    std::printf("one server (%d processes, %d processors, %d sessions), %d rounds, medians:\n", kProcesses, kProcessors,
                kSessions, rounds);
    std::printf("  whole pass %.1f ms (p90 %.1f), %.1f statements on the configuration thread\n",
                Percentile(passMs, 0.5), Percentile(passMs, 0.9), double(passStatements) / rounds);
    std::printf("  then the loop's scoring of %d display clients %.1f ms (p90 %.1f), %.1f statements\n", kDisplayClients,
                Percentile(scoreMs, 0.5), Percentile(scoreMs, 0.9), double(scoreStatements) / rounds);
    std::printf("  its rows as one batch per database: %zu + %zu statements in %.1f ms (p90 %.1f), %.1f counted\n",
                rows.config.size(), rows.history.size(), batch, Percentile(batchMs, 0.9),
                double(batchStatements) / rounds);
    std::printf("  the same rows one request per statement: %.1f ms (p90 %.1f), %.1f counted\n", single,
                Percentile(singleMs, 0.9), double(singleStatements) / rounds);
    // A batch of 4 ms against 20 ms for the single requests prints x5.0; a median of 0 prints x0.0
    // instead of dividing by it.
    std::printf("  one request per statement / one batch: x%.1f\n", batch > 0 ? single / batch : 0);
    std::fflush(stdout);
}

// Each call builds its own databases and servers, so no run starts from the rows the one before it
// left. With throughSlots at most two monitors collect at a time; score adds the scoring, outside
// the slot.
void Crowd(int passes, bool throughSlots, bool score)
{
    Databases dbs(kMonitors);
    CollectionSlots slots{2};
    // Held by pointer so that a growing vector moves only the pointers; the monitors and clients
    // inside stay where they were built.
    std::vector<std::unique_ptr<WatchedServer>> servers;
    for (int id = 1; id <= kMonitors; ++id)
    {
        servers.push_back(std::make_unique<WatchedServer>(id, dbs.host, slots));
        // Each server's first pass is done here one after another, outside the measured time.
        servers.back()->Collect(dbs.config);
    }
    // One entry per thread in both vectors, sized beforehand, so the threads write without a lock
    // and the results are read only after the joins.
    std::vector<std::vector<double>> passMs(kMonitors);
    std::vector<std::string> errors(kMonitors);
    // Holds the threads back until all exist and the counter and clock have been read; otherwise
    // the early ones would work unmeasured and without the full crowd.
    std::latch go(1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kMonitors; ++i)
        threads.emplace_back([&, i] {
            go.wait();
            const auto index = static_cast<size_t>(i);
            for (int pass = 0; pass < passes && errors[index].empty(); ++pass)
            {
                // True exactly while this thread has a slot to give back. If Collect throws, it is
                // still true and the release after the catch runs; if Score throws, the slot is
                // already returned and is not released twice.
                bool held = throughSlots;
                if (held) slots.acquire();
                // Started after the slot is taken, so the pass times leave out the wait for it.
                // The wait shows only in the total time and the passes per second.
                const Clock::time_point start = Clock::now();
                try
                {
                    servers[index]->Collect(dbs.config);
                    // Given back before the scoring, so another monitor can collect while this one
                    // scores.
                    if (held) slots.release();
                    held = false;
                    if (score) servers[index]->Score(dbs.config, dbs.history);
                }
                catch (const std::exception& error)
                {
                    // An exception leaving a thread would end the program, so its text is kept. It
                    // also stops this monitor's loop, and the main thread throws it again after
                    // the joins.
                    errors[index] = error.what();
                }
                if (held) slots.release();
                passMs[index].push_back(Ms(Clock::now() - start));
            }
        });
    const uint64_t before = dbs.config.statements.load();
    const Clock::time_point begin = Clock::now();
    go.count_down();
    for (std::thread& thread : threads) thread.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    const uint64_t statements = dbs.config.statements.load() - before;
    for (const std::string& error : errors)
        if (!error.empty()) throw std::runtime_error(error);
    std::vector<double> all;
    for (const auto& times : passMs) all.insert(all.end(), times.begin(), times.end());
    // Counts the planned passes, 250 for 50 monitors with 5 each. That equals the passes done,
    // because any error has thrown by now.
    const double total = double(kMonitors) * passes;
    std::printf("%d monitors, %d passes each, %s, %s: %.2f s, %.0f statements/s on the configuration thread "
                "(%.0f per pass), %.1f passes/s, pass p50 %.1f ms p99 %.1f ms\n",
                kMonitors, passes, throughSlots ? "through the 2 collection slots" : "all writing at once",
                score ? "scoring after each pass" : "no scoring", seconds,
                seconds > 0 ? double(statements) / seconds : 0, double(statements) / total,
                seconds > 0 ? total / seconds : 0, Percentile(all, 0.5), Percentile(all, 0.99));
    std::fflush(stdout);
}

}  // namespace

int main()
{
    OneServer(EnvCount("BENCH_COLLECT_ROUNDS", 10));
    const int passes = EnvCount("BENCH_COLLECT_PASSES", 5);
    // Neighbouring runs differ in one setting: the first two show the effect of the slots, the
    // last two that of the scoring.
    Crowd(passes, true, true);
    Crowd(passes, false, true);
    Crowd(passes, false, false);
    return 0;
}
