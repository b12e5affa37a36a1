// The Evenload server choice under a crowd: 200 and 1,000 terminals of one load-balanced display
// client over 8 terminal servers ask for their server list (monitor code 10) within one second,
// each from its own monitor session (a thread and a socket pair, as the listener would give it).
// Reports the time until every terminal has its answer, p50 and p99 answer time, selections per
// second and statements per selection on the configuration database thread.
//
// Runs in the same program: the servers' monitors refresh the session rows when a selection asks
// (the choice waits for them inside the choice lock); then the same requests with no session
// wait (no monitor is asked, as when every server's rows are already fresh); then the load read
// and sort alone (`LoadGroupServerLoads` and the ranking without sessions). The ratios show what
// waiting for fresh sessions inside the lock costs. BENCH_EVENLOAD_TERMINALS (e.g. "50") replaces
// the terminal counts.
#include "testing/DBThreadSql.h"
#include "BrevaneQuery.h"
#include "CountingDBThread.h"
#include "Percentile.h"
#include "QueueingDataList.h"
#include "ScriptedTermServMonitors.h"
#include "ServerLoadOrder.h"
#include "TerminalMonitorThread.h"
#include "testing/ScratchDir.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kServers = 8;
constexpr int64_t kGroupId = 10;
constexpr int64_t kFirstTerminal = 1000;

// Terminals, servers with monitored figures and load rows, and the display client.
void Seed(CDBThread& db, int terminals)
{
    std::string servers = "Insert into TerminalServers (id, Name, HostName, IPAddress) values ";
    std::string list;
    for (int id = 1; id <= kServers; ++id)
    {
        const std::string n = std::to_string(id);
        servers += std::string(id == 1 ? "" : ", ") + "(" + n + ", 'TS" + n + "', 'ts" + n + "', '10.0.0." + n + "')";
        list += (id == 1 ? "" : ";") + n;
        RequireSql(db, "Insert into EvenloadStatus (ServerId, Status) values (" + n + ", 'OK')");
        RequireSql(db, "Insert into EvenloadLoad (ServerId, GroupId, Load) values (" + n + ", 10, -1)");
        RequireSql(db, "Insert into TerminalServerOSStats (ServerId, FreePhysicalMemory, TotalPhysicalMemory) values (" + n +
                     ", " + std::to_string(1000 + 37 * id) + ", 4000)");
        RequireSql(db, "Insert into TerminalServerSessionStats (ServerId, TotalSessions) values (" + n + ", " +
                     std::to_string(id * 3) + ")");
        RequireSql(db, "Insert into TerminalServerProcessors (ServerId, DeviceId, ProcessTime) values (" + n +
                     ", 'CPU_Total', " + std::to_string(10 + 5 * id) + ")");
    }
    RequireSql(db, servers);
    RequireSql(db, "Insert into TerminalServerGroups (id, Name, GroupType, TerminalServers, LoadBalanced) values (10, "
             "'Office', 'RDP', '" + list + "', 1)");
    std::string rows = "Insert into Terminals (TerminalId, Attribute, Value) values ";
    for (int i = 0; i < terminals; ++i)
    {
        const std::string id = std::to_string(kFirstTerminal + i);
        rows += std::string(i == 0 ? "" : ", ") + "(" + id + ", 'Name', 'T" + std::to_string(i) + "'), (" + id +
                ", 'UseServerGroups', 'YES'), (" + id + ", 'TerminalServerGroup', '10')";
    }
    RequireSql(db, rows);
}

struct Figures
{
    double totalSeconds = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    double selectionsPerSecond = 0;
    double statementsPerSelection = 0;
    int answered = 0;
};

// Every terminal asks once, at a random moment of the first second; the answer time runs from the
// request to the reply at the terminal's end.
Figures Crowd(int terminals, bool sessionWait)
{
    CScratchDir folder;
    CCountingDBThread db;
    db.SetDatabaseFile(folder.File("Corviskline.db"));
    if (!db.StartThread()) throw std::runtime_error("database did not start");
    Seed(db, terminals);
    ScriptedTermServMonitors monitors;
    for (int id = 1; id <= kServers; ++id)
        monitors.Add(db, id, {{1, "10.9.0." + std::to_string(id), "user" + std::to_string(id), "ts", ""}});
    MonitorServices services;
    services.db = &db;
    if (sessionWait) services.termServMonitors = &monitors;
    GetQueueingDataList().RemoveAll();

    std::vector<double> answerMs(static_cast<size_t>(terminals), -1);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> startMs(0, 999);
    std::vector<int> starts;
    for (int i = 0; i < terminals; ++i) starts.push_back(startMs(random));
    const uint64_t statementsBefore = db.statements.load();
    const Clock::time_point begin = Clock::now() + std::chrono::milliseconds(200);
    std::vector<std::thread> threads;
    for (int i = 0; i < terminals; ++i)
        threads.emplace_back([&, i] {
            int pair[2];
            if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
            TerminalMonitorSocket server(pair[0]);
            TerminalMonitorSocket terminal(pair[1]);
            CTerminalMonitorThread session(services, nullptr, -1);
            session.terminalId = kFirstTerminal + i;
            session.terminalName = "T" + std::to_string(i);
            session.LoadTerminalProperties();
            std::this_thread::sleep_until(begin + std::chrono::milliseconds(starts[static_cast<size_t>(i)]));
            const Clock::time_point asked = Clock::now();
            TerminalMonitorMsg30 request;
            const std::string text = "Office\nuser" + std::to_string(i);
            request.SetHeader(10, 1, static_cast<uint32_t>(text.size()));
            request.PutText(text, 0);
            session.DispatchMessage(server, request);
            pollfd ready{terminal.GetHandle(), POLLIN, 0};
            TerminalMonitorMsg30 reply;
            if (poll(&ready, 1, 0) == 1 && terminal.Receive(reply) == 1 && reply.GetCode() == 10)
                answerMs[static_cast<size_t>(i)] =
                    std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
            session.ReleaseWorkSlot();
        });
    for (std::thread& thread : threads) thread.join();
    const double total = std::chrono::duration<double>(Clock::now() - begin).count();
    const uint64_t statements = db.statements.load() - statementsBefore;

    Figures figures;
    std::vector<double> answered;
    for (const double ms : answerMs)
        if (ms >= 0) answered.push_back(ms);
    figures.answered = static_cast<int>(answered.size());
    figures.totalSeconds = total;
    figures.p50Ms = Percentile(answered, 0.5);
    figures.p99Ms = Percentile(answered, 0.99);
    figures.selectionsPerSecond = total > 0 ? terminals / total : 0;
    figures.statementsPerSelection = static_cast<double>(statements) / terminals;
    db.Stop(0);
    return figures;
}

// The load read and the sort alone, as many times as there are terminals, on one thread.
Figures LoadsAndSort(int terminals)
{
    CScratchDir folder;
    CCountingDBThread db;
    db.SetDatabaseFile(folder.File("Corviskline.db"));
    if (!db.StartThread()) throw std::runtime_error("database did not start");
    Seed(db, 1);
    MonitorServices services;
    services.db = &db;
    CTerminalMonitorThread session(services, nullptr, -1);
    session.terminalId = kFirstTerminal;
    CTableIdArray ids;
    for (int id = 1; id <= kServers; ++id) ids.Add(id);
    const CTableIdArray none;
    const uint64_t statementsBefore = db.statements.load();
    const Clock::time_point begin = Clock::now();
    for (int i = 0; i < terminals; ++i)
    {
        CDataTable loads;
        session.LoadGroupServerLoads(kGroupId, loads);
        if (LoadOrderedServerIds(loads, ids, &none).GetSize() != kServers) throw std::runtime_error("servers lost");
    }
    Figures figures;
    figures.totalSeconds = std::chrono::duration<double>(Clock::now() - begin).count();
    figures.selectionsPerSecond = figures.totalSeconds > 0 ? terminals / figures.totalSeconds : 0;
    figures.statementsPerSelection = static_cast<double>(db.statements.load() - statementsBefore) / terminals;
    db.Stop(0);
    return figures;
}

}  // namespace

int main()
{
    std::vector<int> counts = {200, 1000};
    if (const char* chosen = std::getenv("BENCH_EVENLOAD_TERMINALS"))
    {
        counts.clear();
        std::istringstream words(chosen);
        for (std::string word; std::getline(words, word, ',');) counts.push_back(std::atoi(word.c_str()));
    }
    for (const int terminals : counts)
    {
        const Figures waiting = Crowd(terminals, true);
        const Figures fresh = Crowd(terminals, false);
        const Figures sortOnly = LoadsAndSort(terminals);
        std::printf("%d terminals, %d servers: all answered after %.2f s (no session wait %.2f s, x%.1f; loads and "
                    "sort alone %.3f s, x%.0f); answer p50 %.1f ms p99 %.1f ms (no session wait %.1f / %.1f ms); "
                    "%.1f selections/s (no session wait %.1f, loads and sort alone %.0f); %.1f statements per "
                    "selection (no session wait %.1f, loads and sort alone %.1f); answered %d/%d (%d)\n",
                    terminals, kServers, waiting.totalSeconds, fresh.totalSeconds,
                    fresh.totalSeconds > 0 ? waiting.totalSeconds / fresh.totalSeconds : 0, sortOnly.totalSeconds,
                    sortOnly.totalSeconds > 0 ? waiting.totalSeconds / sortOnly.totalSeconds : 0, waiting.p50Ms,
                    waiting.p99Ms, fresh.p50Ms, fresh.p99Ms, waiting.selectionsPerSecond, fresh.selectionsPerSecond,
                    sortOnly.selectionsPerSecond, waiting.statementsPerSelection, fresh.statementsPerSelection,
                    sortOnly.statementsPerSelection, waiting.answered, terminals, fresh.answered);
        std::fflush(stdout);
    }
    return 0;
}
