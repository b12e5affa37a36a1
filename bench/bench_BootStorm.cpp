// A boot storm: 100, 500 and 2,000 known terminals (message protocol, keyed) started together by
// the simulator against a 2031 listener with the boot sessions, over a configuration database of
// 2,000 terminals with display clients and modules. Reports boots per second, p50 and p99 from
// connect to the last configuration line, SQL statements per boot and failed boots (must be 0).
// The baseline builds the same 2,000 configurations one after another in-process on the same
// database thread; the storm's per-boot cost is reported as a ratio of it.
#include "testing/DBThreadSql.h"
#include "AuthListenThread.h"
#include "BenchBootServices.h"
#include "BootDialogue.h"
#include "BrevaneQuery.h"
#include "ConfigKeyMaps.h"
#include "ConfigurationServer.h"
#include "CountingDBThread.h"
#include "DBThread.h"
#include "DataTable.h"
#include "GroupTrees.h"
#include "MessageBootSession.h"
#include "Percentile.h"
#include "StoredProcedures.h"
#include "StringArrayEx.h"
#include "TablePolicy.h"
#include "TerminalConfiguration.h"
#include "testing/ScratchDir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// The size of the seeded database and also the upper limit of a storm: a larger count would send
// MACs that Seed never wrote, so those terminals would no longer be known ones.
constexpr int kTerminals = 2000;
// Terminals take the ids 1000 to 2999. Id 1 is left to their group "Plant", and the long read's
// "TerminalId < 1003" counts on this numbering.
constexpr int64_t kFirstId = 1000;

// One object answers both interfaces over the same database thread: the configuration builder asks
// it as CConfigurationServer, the boot sessions as CBootServices, so storm and baseline read the
// same data.
class CBenchServer final : public CConfigurationServer, public CBenchBootServices
{
public:
    explicit CBenchServer(CDBThread& db) : CBenchBootServices(db) {}
    CDBThread& ConfigDB() override { return m_db; }
    bool GetAutoSync() override { return false; }
    bool HasNameServer() override { return false; }
    uint32_t FirmwareKernelSize() override { return 0; }
    uint32_t FirmwareRamdiskSize() override { return 0; }
};

// The low 16 bits of the index become the last two octets: 1999 is 0x07cf, so "02:b0:00:00:07:cf".
// Addresses stay distinct up to index 65535. Seed and BootScripts both call this, which is how a
// simulated terminal matches its row.
std::string Mac(int index)
{
    // 17 characters and the terminating null.
    char text[18];
    std::snprintf(text, sizeof text, "02:b0:00:00:%02x:%02x", (index >> 8) & 0xff, index & 0xff);
    return text;
}

// 2,000 terminals under one group with three display clients (one shadowing), one module
// configured on the group and one on each terminal, a model with video modes and ports.
void Seed(CDBThread& db)
{
    RequireSql(db, "Insert into BrevaneConfig (id, NameServer, AllowUnknown) values (1, '', 1)");
    // Server 3 is disabled yet listed in group 10 below, so the data holds a group with a member
    // that is switched off.
    RequireSql(db, "Insert into TerminalServers (id, Name, HostName, IPAddress, Disabled) values (1, 'A', 'tsa', "
             "'10.0.0.5', 0), (2, 'B', 'tsb', '10.0.0.6', 0), (3, 'C', 'tsc', '10.0.0.7', 1)");
    RequireSql(db, "Insert into TerminalServerGroups (id, Name, GroupType, TerminalServers, LoadBalanced) values "
             "(10, 'Bay 1', 'RDP', '1;2;3', 1), (11, 'Shadow', 'VNC', '', 0), (12, 'Office', 'RDP', '2', 0)");
    RequireSql(db, "Insert into AccessGroups (id, Name) values (1, 'Unrestricted')");
    RequireSql(db, "Insert into Permissions (objecttype, objectid, accessgroup) values ('terminalservergroup', 10, 1), "
             "('terminalservergroup', 12, 1)");
    RequireSql(db, "Insert into TerminalCapabilities (Model, Attribute, V1, V2, V3, V4) values "
             "('VX100', 'VIDEO', '1024x768 60Hz', 'ml1024', '4', '16'), ('VX100', 'VIDEO', '1280x1024 60Hz', "
             "'ml1280', '8', '24'), ('VX100', 'SERIAL', '', '9600', '8', 'N'), ('VX100', 'MANUFACTURER', 'Vyx', '', "
             "'', '')");
    RequireSql(db, "Insert into Modules (ModId, Download, Version) values ('SCAN', 'scan.mod', '2.1'), ('KIOSK', "
             "'kiosk.mod', '1.0')");
    RequireSql(db, "Insert into ModuleProperties (ModId, PropertyName, DefaultValue, Type) values ('SCAN', 'Port', 'COM1', '')");
    RequireSql(db, "Insert into Tree (TerminalId, ParentId) values (1, 0)");
    RequireSql(db, "Insert into Terminals (TerminalId, Attribute, Value) values (1, 'Name', 'Plant'), (1, 'Type', 'Group')");
    // This install has id 1; the terminals' own installs are numbered from 100, so the two ranges
    // cannot meet.
    RequireSql(db, "Insert into ConfiguredModules (InstallId, ModId, TermId) values (1, 'KIOSK', 1)");
    // The rows are gathered into three multi-row inserts, so seeding takes one statement per table
    // rather than some 24,000.
    std::string tree = "Insert into Tree (TerminalId, ParentId) values ";
    std::string modules = "Insert into ConfiguredModules (InstallId, ModId, TermId) values ";
    std::string attributes = "Insert into Terminals (TerminalId, Attribute, Value) values ";
    for (int i = 0; i < kTerminals; ++i)
    {
        const std::string id = std::to_string(kFirstId + i);
        const std::string separator = i == 0 ? "" : ", ";
        tree += separator + "(" + id + ", 1)";
        modules += separator + "(" + std::to_string(100 + i) + ", 'SCAN', " + id + ")";
        const std::pair<std::string, std::string> values[] = {
            {"Name", "T" + std::to_string(i)}, {"MAC", Mac(i)}, {"Model", "VX100"}, {"Type", "Terminal"},
            {"UseServerGroups", "YES"}, {"TerminalServerGroup", "10;11;12"}, {"VideoMode", "1280x1024 60Hz"},
            {"NumberOfMonitors", "1"}, {"ShowSelector", "YES"}, {"UseContextKey", "YES"}};
        // Ten attributes for each terminal: 20,000 rows, and with the group's two the 20,002 that
        // the long read multiplies. Only the very first pair goes without a comma before it.
        for (size_t v = 0; v < std::size(values); ++v)
            attributes += (i == 0 && v == 0 ? "" : ", ") + std::string("(") + id + ", '" + values[v].first + "', '" +
                          values[v].second + "')";
    }
    RequireSql(db, tree);
    RequireSql(db, modules);
    RequireSql(db, attributes);
    // The group trees are built from the Tree table, so this has to come after its rows are
    // inserted.
    CBrevaneQuery treeQuery;
    treeQuery.SetSql("select * from tree");
    CDataTable rows;
    treeQuery.ExecuteInto(db, rows);
    GetServerGroupTrees().Rebuild(rows, CDataTable(), CDataTable());
    InitConfigKeyMaps();
}

// Members are destroyed in reverse order: the server, which holds a reference to the database,
// goes first, then the database thread, and the folder with its file last. Keep the declarations
// in this order.
struct Fixture
{
    Fixture()
    {
        db.SetDatabaseFile(folder.File("Corviskline.db"));
        // The thread has to run before Seed, whose statements are carried out through it.
        if (!db.StartThread()) throw std::runtime_error("database thread did not start");
        Seed(db);
    }
    CScratchDir folder;
    CCountingDBThread db;
    CBenchServer server{db};
};

// Built and seeded once, at the first call, then shared by the benchmarks. They call it before
// they take a start time or a statement count, so seeding stays out of the figures.
Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

// Seconds per configuration built in-process, with the statements each took.
struct Baseline
{
    double secondsPerBuild = 0;
    double statementsPerBuild = 0;
};

// Builds each terminal's configuration once, in id order, on the calling thread, and divides the
// totals by the number of terminals: 2 s and 30,000 statements in all would give 0.001 s and 15
// statements a build.
Baseline MeasureBaseline()
{
    Fixture& fixture = GetFixture();
    // The counter runs on from the seeding, so only the difference from this value belongs to the
    // builds.
    const uint64_t before = fixture.db.statements;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kTerminals; ++i)
    {
        CDataTable properties;
        CDataTable modules;
        CStringArrayEx lines;
        // The properties and the module list are read first because the build takes both as input;
        // their statements and time count as part of the build's cost.
        CStoredProcedures().GetTerminalProperties(fixture.db, kFirstId + i, nullptr, properties);
        GetTerminalModuleList(fixture.db, kFirstId + i, modules);
        // One failed build ends the measurement, since an average over partly built configurations
        // would make the storm's ratio meaningless.
        if (!BuildTerminalConfiguration(fixture.server, kFirstId + i, properties, modules, lines, true))
            throw std::runtime_error("configuration not built");
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {seconds / kTerminals, static_cast<double>(fixture.db.statements - before) / kTerminals};
}

// Measured once and kept, so the storms of 100, 500 and 2,000 are set against the same figure.
// BM_SequentialBuilds does not use it and measures afresh.
const Baseline& GetBaseline()
{
    static const Baseline baseline = MeasureBaseline();
    return baseline;
}

void BM_SequentialBuilds(benchmark::State& state)
{
    for (auto _ : state)
    {
        const Baseline baseline = MeasureBaseline();
        // Turns the average back into the time of the whole pass, which leaves out the fixture's
        // set-up.
        state.SetIterationTime(baseline.secondsPerBuild * kTerminals);
        state.counters["builds_per_s"] = 1 / baseline.secondsPerBuild;
        state.counters["sql_per_build"] = baseline.statementsPerBuild;
    }
}

// The 2031 listener with the boot sessions, on a port of its own.
class CBootListener
{
public:
    // Sessions fills m_boot while m_listener is being initialised. That works only because m_boot
    // is declared before m_listener and so already exists.
    explicit CBootListener(Fixture& fixture) : m_listener(fixture.server, Sessions(fixture))
    {
        TerminalListenerOptions options;
        options.bindAddress = "127.0.0.1";
        // With port 0 the system picks a free port. The loop after Start waits until the listener
        // reports it, so Simulator never hands out port 0.
        options.port = 0;
        m_listener.Start(options);
        while (m_listener.GetPort() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    termsim::SimOptions Simulator() const
    {
        termsim::SimOptions simulator;
        simulator.port = static_cast<uint16_t>(m_listener.GetPort());
        // Two minutes, so that a terminal waiting its turn in the largest storm is not given up as
        // failed.
        simulator.receiveTimeoutMs = 120000;
        return simulator;
    }

private:
    // The session callback captures this and uses m_boot at each connection, so the object must
    // stay where it was built for as long as the listener lives.
    ConnectionSessions Sessions(Fixture& fixture)
    {
        m_boot.server = &fixture.server;
        m_boot.slots = &GetThreadDataArray();
        m_boot.hostName = [] { return std::string("BENCH"); };
        ConnectionSessions sessions;
        sessions.messageBoot = [this](const ConnectionPeer& peer, const std::string& protocol) {
            return AuthorizeMessageTerminal(m_boot, peer, protocol);
        };
        return sessions;
    }
    // Declared before the listener so that it is made earlier and destroyed later than the
    // sessions using it.
    BootSessionServices m_boot;
    AuthListenThread m_listener;
};

// Takes the first MACs of the seeded range, so each script is a known terminal as long as the
// count does not exceed kTerminals.
std::vector<termsim::BootScript> BootScripts(int terminals)
{
    std::vector<termsim::BootScript> scripts(static_cast<size_t>(terminals));
    for (int i = 0; i < terminals; ++i)
    {
        scripts[static_cast<size_t>(i)].mac = Mac(i);
        scripts[static_cast<size_t>(i)].protocolText = "v03.10";
    }
    return scripts;
}

void BM_BootStorm(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    // Fetched before the loop: the first call runs 2,000 builds, whose time and statements must
    // not fall into the storm's.
    const Baseline& baseline = GetBaseline();
    const int terminals = static_cast<int>(state.range(0));
    CBootListener listener(fixture);
    const termsim::SimOptions simulator = listener.Simulator();
    const std::vector<termsim::BootScript> scripts = BootScripts(terminals);
    for (auto _ : state)
    {
        const uint64_t before = fixture.db.statements;
        const auto start = std::chrono::steady_clock::now();
        const std::vector<termsim::BootResult> results = termsim::RunBootTerminals(simulator, scripts);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        std::vector<double> times;
        int failed = 0;
        for (const termsim::BootResult& result : results)
        {
            // A boot counts only if it succeeded, was keyed and brought configuration lines. A
            // failed one still adds its time to the sample, so read the percentiles together with
            // failed_boots.
            if (!result.ok || !result.keyed || result.configuration.empty()) ++failed;
            times.push_back(result.connectToLastLineMs);
        }
        state.counters["boots_per_s"] = terminals / seconds;
        state.counters["p50_ms"] = Percentile(times, 0.5);
        // With 100 terminals the index is 0.99 * 100 = 99, the slowest boot; with 2,000 it is
        // 1980, which leaves 19 slower ones.
        state.counters["p99_ms"] = Percentile(times, 0.99);
        state.counters["sql_per_boot"] = static_cast<double>(fixture.db.statements - before) / terminals;
        state.counters["failed_boots"] = failed;
        // Wall time per boot over time per build: 2,000 boots in 4 s are 2 ms each, which against
        // a 1 ms build gives 2. Boots overlap, so this is not the latency of a single one.
        state.counters["cost_ratio_to_inprocess"] = seconds / terminals / baseline.secondsPerBuild;
    }
}

// Terminals booting one after another while a caller's read of about ten seconds runs, against the
// same boots on an idle database: how much the read delays a boot (at most 100 ms is the aim).
void BM_BootsBesideALongRead(benchmark::State& state)
{
    constexpr int kBoots = 100;
    Fixture& fixture = GetFixture();
    CBootListener listener(fixture);
    const termsim::SimOptions simulator = listener.Simulator();
    const std::vector<termsim::BootScript> scripts = BootScripts(kBoots);
    // Each script goes to the simulator in a call of its own, so a boot starts only after the
    // previous one has ended and the boots do not delay each other.
    const auto bootOneByOne = [&] {
        std::vector<double> times;
        // A failed boot is entered as 1e9 ms. It sorts to the end, where the 99th percentile of
        // 100 values is taken, so even one failure shows in the result.
        for (const termsim::BootScript& script : scripts)
            for (const termsim::BootResult& result : termsim::RunBootTerminals(simulator, {script}))
                times.push_back(result.ok ? result.connectToLastLineMs : 1e9);
        return times;
    };
    for (auto _ : state)
    {
        // The idle figures are taken before the reading thread exists; both passes use the same
        // listener and scripts, so the read is the only intended difference.
        const std::vector<double> idle = bootOneByOne();
        std::atomic<bool> reading{true};
        // A plain double is enough: the reading thread writes it, and it is looked at only after
        // the join.
        double readSeconds = 0;
        std::thread caller([&] {
            const auto start = std::chrono::steady_clock::now();
            // The condition on Tree keeps the ids 1, 1000, 1001 and 1002, hence the 4: about 1.6
            // billion combinations to count.
            CBrevaneQuery query;
            // 20,002 rows by 20,002 by 4: some seconds of SQLite's time, longer than the boots.
            query.SetSql("SELECT count(*) FROM Terminals a, Terminals b, Tree c WHERE c.TerminalId < 1003");
            query.RightsMask = kAllRights;
            CDataTable result;
            if (query.ExecuteInto(fixture.db, result) != 0) std::fprintf(stderr, "long read: %s\n", query.GetErrorText().c_str());
            readSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            reading = false;
        });
        const std::vector<double> beside = bootOneByOne();
        // Has to be taken before the join, after which the flag is false in any case.
        const bool overlapped = reading.load();
        caller.join();
        // The reported time is the read's length; the boots' figures are in the counters.
        state.SetIterationTime(readSeconds);
        state.counters["idle_p99_ms"] = Percentile(idle, 0.99);
        state.counters["beside_p99_ms"] = Percentile(beside, 0.99);
        // The difference of two percentiles, not a percentile of per-terminal differences: 12 ms
        // idle and 40 ms beside the read give 28.
        state.counters["delay_p99_ms"] = Percentile(beside, 0.99) - Percentile(idle, 0.99);
        // Fraction 1.0 gives index 100, which Percentile holds to the last one, 99: the slowest
        // boot.
        state.counters["beside_max_ms"] = Percentile(beside, 1.0);
        state.counters["read_s"] = readSeconds;
        // 0 when the read ended before the last boot: the figure then says nothing.
        state.counters["read_outlasted_boots"] = overlapped ? 1 : 0;
    }
}

}  // namespace

// One iteration is already a full pass over the terminals, and the time is the one each body sets
// itself, so the library neither repeats the pass nor times the set-up around it.
BENCHMARK(BM_SequentialBuilds)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BootStorm)->Arg(100)->Arg(500)->Arg(2000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BootsBesideALongRead)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
