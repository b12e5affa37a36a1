// A slave's first copy of its master, the two servers in this process joined by the real link,
// with a configuration database of some 100 MiB: on loopback (master 127.0.0.2, slave 127.0.0.3)
// and across a link of network namespaces whose frames wait 10 ms each way. Beside it two
// baselines: SQLite's own page copy of the file into a fresh database and of that into another
// (out of the master, into the slave), the least any copy does; and the project's online backup
// plus a restore by SQL statements into a fresh server. The rounds take them in turn, every other
// round in the reverse order, so that the machine's load of the moment weighs on all alike; a
// round whose page copy was much slower than the fastest round's is flagged as slowed. Then a write the slave forwards to its master,
// waiting for the answer, beside the same write run on the master's own database thread. Each
// with its ratio to the baselines.
#include "DatabaseBackup.h"
#include "DelayedLink.h"
#include "StringArrayEx.h"
#include "TwoServers.h"
#include "testing/DBThreadSql.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kTerminals = 44000;
constexpr int kAttributes = 10;
constexpr int kRows = kTerminals * kAttributes;
constexpr int kRowsPerInsert = 1000;
constexpr int kCopies = 3;
constexpr int kWrites = 2000;
constexpr int kWriteBlock = 100;
constexpr std::chrono::milliseconds kOneWayDelay{10};
constexpr std::chrono::seconds kSyncLimit{300};
constexpr const char* kWriter = "admin";

using Clock = std::chrono::steady_clock;

void Require(bool condition, const std::string& what)
{
    if (!condition) throw std::runtime_error(what);
}

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Terminals of ten attributes each, as a plant's configuration holds them.
void FillConfiguration(CDBThread& db)
{
    CStringArrayEx fill;
    for (int first = 0; first < kRows; first += kRowsPerInsert)
    {
        std::string insert = "Insert into Terminals (TerminalId, Attribute, Type, Value) values ";
        for (int row = first; row < first + kRowsPerInsert; ++row)
        {
            const std::string terminal = std::to_string(row / kAttributes + 1);
            const std::string attribute = std::to_string(row % kAttributes);
            insert += (row == first ? "(" : ", (") + terminal + ", 'Attribute" + attribute + "', 'text', 'value " +
                      attribute + " of terminal " + terminal + "')";
        }
        fill.push_back(insert);
    }
    Require(db.ExecuteQueriesAsSystem(fill, nullptr, 0) == 0, "the configuration was not filled");
}

int64_t TerminalRows(CDBThread& db)
{
    return std::stoll("0" + FirstValue(db, "Select count(*) from Terminals"));
}

// Where a restore takes its files from, as a peer's copy lands there too.
std::string StagedPath(TestServer& server, const std::string& name)
{
    std::filesystem::create_directories(server.folder.File("tmp"));
    return server.folder.File("tmp/" + name);
}

// The filled configuration, made once, and an online copy of it that every master starts from.
struct FilledConfiguration
{
    FilledConfiguration() : server("127.0.0.2")
    {
        FillConfiguration(server.config);
        copy = server.folder.File("filled.db");
        Require(BackupDatabase(server.config, copy) == 0, "the filled configuration was not copied");
        mib = static_cast<double>(std::filesystem::file_size(copy)) / (1 << 20);
    }

    TestServer server;
    std::string copy;
    double mib = 0;
};

FilledConfiguration& Filled()
{
    static FilledConfiguration filled;
    return filled;
}

// Why the delayed link cannot be made here, found while the process had one thread.
std::string& NetnsProblem()
{
    static std::string problem;
    return problem;
}

// The delayed link, made on first use; null when it cannot be made here.
CDelayedLink* DelayedLink()
{
    static const std::unique_ptr<CDelayedLink> link = []() -> std::unique_ptr<CDelayedLink> {
        if (!NetnsProblem().empty()) return nullptr;
        auto made = std::make_unique<CDelayedLink>();
        NetnsProblem() = made->Build(kOneWayDelay);
        if (!NetnsProblem().empty()) return nullptr;
        return made;
    }();
    return link.get();
}

// The two servers' addresses, and the namespaces they live in when the link is the delayed one.
struct Route
{
    const char* master;
    const char* slave;
    CDelayedLink* link;
};

const Route kLoopback{"127.0.0.2", "127.0.0.3", nullptr};

// A master holding the filled configuration and a younger server listing it, its links not yet
// started; the settings point the younger server's link at the master's listener.
struct ServerPair
{
    explicit ServerPair(const Route& route) : m_route(route)
    {
        master = std::make_unique<TestServer>(route.master);
        Require(master->files->RestoreConfiguration(PlaceFilledCopy(*master), kAllRights) == 0,
                "the filled configuration was not restored");
        slave = std::make_unique<TestServer>(route.slave);
        master->Exec(std::string("Insert into CorvisklineServers (Name, IPAddress) values ('slave', '") + route.slave + "')");
        slave->Exec(std::string("Insert into CorvisklineServers (Name, IPAddress) values ('master', '") + route.master + "')");
        OnSide(route.link ? &CDelayedLink::RunOnMasterSide : nullptr,
               [this] { listener = std::make_unique<MasterListener>(*master); });
        settings = std::make_unique<CTempSettings>("SyncPeerPort=" + std::to_string(listener->Port()) +
                                                   "\nTerminalBindAddress=" + route.slave);
    }
    ~ServerPair()
    {
        // The slave's links end before the master's listener stops serving them.
        slave.reset();
        listener.reset();
        master.reset();
    }

    // Seconds from starting the slave's links until it reports itself synchronised.
    double Synchronise()
    {
        const auto start = Clock::now();
        OnSide(m_route.link ? &CDelayedLink::RunOnSlaveSide : nullptr,
               [this] { slave->manager->StartAllLinks(slave->config); });
        while (slave->manager->GetSyncStatus() != kSyncSynchronized)
        {
            Require(SecondsSince(start) < kSyncLimit.count(), "the slave did not synchronise");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double seconds = SecondsSince(start);
        Require(TerminalRows(slave->config) == kRows, "the slave's copy lacks rows");
        return seconds;
    }

    std::unique_ptr<TestServer> master;
    std::unique_ptr<TestServer> slave;
    std::unique_ptr<MasterListener> listener;
    std::unique_ptr<CTempSettings> settings;

private:
    static std::string PlaceFilledCopy(TestServer& server)
    {
        const std::string staged = StagedPath(server, "filled.db");
        std::filesystem::copy_file(Filled().copy, staged);
        return staged;
    }
    // The work on this thread, or inside a namespace of the route's link.
    void OnSide(void (CDelayedLink::*side)(const std::function<void()>&), const std::function<void()>& work)
    {
        if (side)
            (m_route.link->*side)(work);
        else
            work();
    }

    Route m_route;
};

// The filled database copied online to a file and restored by SQL statements into a fresh server.
double BackupAndSqlRestore()
{
    TestServer& source = Filled().server;
    TestServer target("127.0.0.3");
    const std::string copy = StagedPath(target, "copy.db");
    const auto start = Clock::now();
    Require(BackupDatabase(source.config, copy) == 0, "the backup failed");
    Require(target.files->RestoreConfiguration(copy, kAllRights) == 0, "the restore failed");
    const double seconds = SecondsSince(start);
    Require(TerminalRows(target.config) == kRows, "the restored copy lacks rows");
    return seconds;
}

struct SqliteCloser
{
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqliteConnection = std::unique_ptr<sqlite3, SqliteCloser>;

SqliteConnection OpenFile(const std::string& path, int flags)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    SqliteConnection db(raw);
    Require(rc == SQLITE_OK, "cannot open " + path);
    return db;
}

// The whole file into a fresh database in one step.
void PageCopy(const std::string& from, const std::string& to)
{
    const SqliteConnection source = OpenFile(from, SQLITE_OPEN_READONLY);
    const SqliteConnection target = OpenFile(to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3_backup* backup = sqlite3_backup_init(target.get(), "main", source.get(), "main");
    Require(backup != nullptr, "the page copy did not start");
    const int stepped = sqlite3_backup_step(backup, -1);
    Require(sqlite3_backup_finish(backup) == SQLITE_OK && stepped == SQLITE_DONE, "the page copy failed");
}

// SQLite's page copy of the filled file out to a fresh one and from that into another.
double PageCopyBothWays()
{
    TestServer& source = Filled().server;
    const std::string out = source.folder.File("page-out.db");
    const std::string in = source.folder.File("page-in.db");
    const auto start = Clock::now();
    PageCopy(Filled().copy, out);
    PageCopy(out, in);
    const double seconds = SecondsSince(start);
    std::filesystem::remove(out);
    std::filesystem::remove(in);
    return seconds;
}

double FirstCopySeconds(const Route& route)
{
    ServerPair pair(route);
    return pair.Synchronise();
}

// The machine's load averages, beside each round's figures.
std::string LoadAverage()
{
    std::string text;
    std::getline(std::ifstream("/proc/loadavg"), text);
    return text;
}

// A copy's time and its ratios to the baselines: the median of each round's own ratio, so that
// a round's load weighs on both sides of the ratio alike.
struct CopyFigure
{
    double seconds = 0;
    double pageCopyRatio = 0;
    double sqlRestoreRatio = 0;
};

struct CopyRounds
{
    std::vector<double> seconds;
    std::vector<double> pageCopyRatios;
    std::vector<double> sqlRestoreRatios;

    void Add(double copy, double pageCopy, double sqlRestore)
    {
        seconds.push_back(copy);
        pageCopyRatios.push_back(copy / pageCopy);
        sqlRestoreRatios.push_back(copy / sqlRestore);
    }
    CopyFigure Medians() const
    {
        if (seconds.empty()) return {};
        return {Median(seconds), Median(pageCopyRatios), Median(sqlRestoreRatios)};
    }
};

struct CopyFigures
{
    double pageCopy = 0;
    double backupRestore = 0;
    CopyFigure loopback;
    CopyFigure delayed;
    int slowedRounds = 0;
};

// A round whose page copy took this much longer than the fastest round's ran on a slowed machine
// or disk: its ratios read low.
constexpr double kSlowedPageCopy = 1.5;

// Flags on standard error each round whose page copy was slowed; how many were.
int FlagSlowedRounds(const std::vector<double>& pageCopy)
{
    const double fastest = *std::min_element(pageCopy.begin(), pageCopy.end());
    int slowed = 0;
    for (size_t round = 0; round < pageCopy.size(); ++round)
    {
        if (pageCopy[round] <= kSlowedPageCopy * fastest) continue;
        ++slowed;
        std::cerr << "round " << round + 1 << " SLOWED: its page copy took " << pageCopy[round] / fastest
                  << "x the fastest round's (over " << kSlowedPageCopy << "x), so its ratios read low\n";
    }
    return slowed;
}

// Each round a baseline, a copy on loopback and one across the delayed link, in turn; every other
// round in the reverse order, so that neither side always comes first.
CopyFigures MeasureCopies()
{
    std::vector<double> pageCopy;
    std::vector<double> baseline;
    CopyRounds loopback;
    CopyRounds delayed;
    CDelayedLink* link = DelayedLink();
    for (int round = 1; round <= kCopies; ++round)
    {
        double page = 0, restore = 0, near = 0, far = 0;
        std::vector<std::function<void()>> steps = {
            [&] { page = PageCopyBothWays(); },
            [&] { restore = BackupAndSqlRestore(); },
            [&] { near = FirstCopySeconds(kLoopback); },
            [&] {
                if (link) far = FirstCopySeconds({CDelayedLink::kMasterAddress, CDelayedLink::kSlaveAddress, link});
            },
        };
        if (round % 2 == 0) std::reverse(steps.begin(), steps.end());
        for (const auto& step : steps) step();
        pageCopy.push_back(page);
        baseline.push_back(restore);
        loopback.Add(near, page, restore);
        if (link) delayed.Add(far, page, restore);
        std::cerr << "round " << round << (round % 2 == 0 ? " (reversed)" : "") << ": page copy " << page
                  << " s, backup+SQL restore " << restore << " s, loopback " << near << " s, delayed " << far
                  << " s; load " << LoadAverage() << "\n";
    }
    return {Median(pageCopy), Median(baseline), loopback.Medians(), delayed.Medians(), FlagSlowedRounds(pageCopy)};
}

const CopyFigures& Copies()
{
    static const CopyFigures figures = MeasureCopies();
    return figures;
}

void ReportBaseline(benchmark::State& state, double seconds)
{
    state.SetIterationTime(seconds);
    state.counters["db_MiB"] = Filled().mib;
    state.counters["MiB_per_s"] = Filled().mib / seconds;
}

void BM_PageCopyBothWays(benchmark::State& state)
{
    for (auto _ : state) ReportBaseline(state, Copies().pageCopy);
}

void BM_ProjectBackupSqlRestore(benchmark::State& state)
{
    for (auto _ : state) ReportBaseline(state, Copies().backupRestore);
}

void ReportCopy(benchmark::State& state, const CopyFigure& copy)
{
    ReportBaseline(state, copy.seconds);
    state.counters["page_copy_ratio"] = copy.pageCopyRatio;
    state.counters["sql_restore_ratio"] = copy.sqlRestoreRatio;
    state.counters["slowed_rounds"] = Copies().slowedRounds;
}

void BM_InitialSyncLoopback(benchmark::State& state)
{
    for (auto _ : state) ReportCopy(state, Copies().loopback);
}

void BM_InitialSyncDelayed10ms(benchmark::State& state)
{
    for (auto _ : state)
    {
        if (!DelayedLink())
        {
            state.SkipWithError(("skipped: no delayed link: " + NetnsProblem()).c_str());
            break;
        }
        ReportCopy(state, Copies().delayed);
    }
}

// One synchronised pair for the write rows.
ServerPair& SynchronisedPair()
{
    static ServerPair pair(kLoopback);
    static const double seconds = pair.Synchronise();
    benchmark::DoNotOptimize(seconds);
    return pair;
}

// The same indexed update each time, on a row that changes with the iteration.
void SetWrite(CBrevaneQuery& query, int64_t iteration)
{
    query.UserName = kWriter;
    query.RightsMask = kAllRights;
    query.SetSql("Update Terminals set Value = 'written " + std::to_string(iteration) + "' where TerminalId = " +
                 std::to_string(iteration % kTerminals + 1) + " and Attribute = 'Attribute3'");
}

struct WriteRates
{
    double master = 0;
    double forwarded = 0;
    double masterRatio = 0;  // a forwarded write's time over the master's own
};

// Blocks of writes on the master and forwarded by the slave in turn, so that the disk's and the
// machine's load of the moment weigh on both alike; the ratio is the median of the blocks' own.
WriteRates MeasureWriteRates()
{
    ServerPair& pair = SynchronisedPair();
    double masterSeconds = 0;
    double forwardedSeconds = 0;
    std::vector<double> blockRatios;
    int64_t iteration = 0;
    for (int block = 0; block < kWrites / kWriteBlock; ++block)
    {
        auto start = Clock::now();
        for (int i = 0; i < kWriteBlock; ++i)
        {
            CBrevaneQuery query;
            SetWrite(query, iteration++);
            Require(query.Execute(pair.master->config) == 0, "the master's write failed");
        }
        const double master = SecondsSince(start);
        // What the slave's database thread does with a console's write: offers it to the master
        // and waits for the answer.
        start = Clock::now();
        for (int i = 0; i < kWriteBlock; ++i)
        {
            CBrevaneQuery query;
            SetWrite(query, iteration++);
            CDataTable answer;
            Require(pair.slave->manager->SubmitQuery(query, &answer, kWriter, kAllRights, false) == 0,
                    "the forwarded write failed");
        }
        const double forwarded = SecondsSince(start);
        masterSeconds += master;
        forwardedSeconds += forwarded;
        blockRatios.push_back(forwarded / master);
    }
    return {kWrites / masterSeconds, kWrites / forwardedSeconds, Median(blockRatios)};
}

const WriteRates& Rates()
{
    static const WriteRates rates = MeasureWriteRates();
    return rates;
}

void BM_MasterWrite(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.SetIterationTime(1.0 / Rates().master);
        state.counters["writes_per_s"] = Rates().master;
    }
}

void BM_ForwardedWrite(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.SetIterationTime(1.0 / Rates().forwarded);
        state.counters["writes_per_s"] = Rates().forwarded;
        state.counters["master_ratio"] = Rates().masterRatio;
    }
}

}  // namespace

BENCHMARK(BM_PageCopyBothWays)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectBackupSqlRestore)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InitialSyncLoopback)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InitialSyncDelayed10ms)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MasterWrite)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ForwardedWrite)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Namespaces need root, or a user namespace of this process's own, entered while it has one thread.
    NetnsProblem() = NetnsUnavailable();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
