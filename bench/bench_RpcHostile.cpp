// What a hostile console costs the server, measured on the server object behind its real console
// port: the longest Version round trip of another console meanwhile (its memory:
// bench_RpcServerMemory, on the server as a process of its own).
//   BM_HugeMultipleAnswer: three consoles at once send SqlMultipleQueries of 30 statements of
//     3.9 MB each, with the given SqlMaxResultBytes (0: the default).
//   BM_LongFormat: printf('%.*c', 2000000000, 'x'), which SQLite's own printf works through
//     character by character; refused before it runs.
//   BM_ManyEventStreams: one session opens 300 event streams; one stays.
//   BM_ProductFunction and BM_ScriptInStatement: one console sends, again and again, a statement
//     list of instr over 2.4 and 1.2 million characters (a linear search) or a statement of
//     tclscript('while 1 {}'), both run by the writer, while another writes rows: the longest
//     write.
//   BM_Search: a search over 100,000 rows through the server beside the same statement on the
//     same file in this process with SQLite alone, the two taking turns at going first: like
//     '%123%', instr, replace, glob, and the prefix searches a caller's own index serves in SQLite
//     alone (index_used: whether the server's plan searches the index). The median of the
//     per-round ratios and its quartiles. Goal: within 2x.
//   BM_LongestCall: one call of a replaced function on the worst arguments near the bounds, on a
//     connection of this process with the server's functions: the linear forms over a 60 MB text,
//     and SQLite's own where the work model just lets it run: the whole call (from its start, not
//     counting SQLite's read of the row), and how long a call runs on past its statement's
//     deadline set 20 ms into it. Goal: a call ends within about 0.1 s of its deadline.
//   BM_HostileAttack: with SqlRequestTimeLimit 10 s, one statement a caller may send that is slow
//     to prepare (a CASE of 80,000 distinct WHENs, 1.43 MB), a getpropertyfromlist over a 64 MB list, and 1 IN
//     (1,1,...) over 10 MB of text, while the administrator writes a row every 100 ms: what the
//     server answers and when, the process's resident size before and at its peak (the consoles'
//     copies of the text included), and the administrator's longest write and refused writes.
//   BM_AdministratorBesideAttack: with SqlRequestTimeLimit 10 s, consoles without the administer
//     right send again and again a CASE slow to prepare for the writer, endless reads on eight
//     sessions, doubling common tables on seven sessions per database, or an endless write through
//     SqlQuery (kept between runs), while the administrator writes and reads every 100 ms: its
//     longest and median write and read, and the process's resident size at its peak.
//   BM_HostileStatement: with SqlRequestTimeLimit 2 s, one console sends again and again the
//     statements that held the writer longest (six trims SQLite's own took seconds each for,
//     thirty one-second scripts, a like SQLite's own takes seconds for, after the case pragma)
//     while another writes rows: the longest write. Goal: at most the limit.
#include "BrevaneSecurity.h"
#include "ProductCostFunctions.h"
#include "SecurityGroupsSwitch.h"
#include "testing/BrevaneTestServer.h"
#include "testing/HostileStatements.h"
#include "testing/TempSettings.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "LoadAverage.h"
#include "Percentile.h"

namespace {

using namespace std::chrono_literals;

class CBenchServer : public CBrevaneTestServer
{
public:
    CBenchServer() { SetSecurityGroupsEnabled(false); }
};

// Runs the attack while another console asks for Version.
void Measure(benchmark::State& state, CBenchServer& bench, const std::function<void()>& attack)
{
    std::atomic<bool> done{false};
    double slowest = 0;
    std::thread watcher([&] {
        while (!done) {
            const auto start = std::chrono::steady_clock::now();
            int32_t version = 0;
            bench.root->Version(version);
            slowest = std::max(slowest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            std::this_thread::sleep_for(5ms);
        }
    });
    for (auto _ : state) attack();
    done = true;
    watcher.join();
    state.counters["other_console_max_ms"] = slowest;
}

void BM_HugeMultipleAnswer(benchmark::State& state)
{
    const std::string limit = state.range(0) ? "SqlMaxResultBytes=" + std::to_string(state.range(0)) : "";
    const CTempSettings settings(limit);
    CBenchServer bench;
    std::vector<std::unique_ptr<CBrevaneClient>> attackers;
    for (int i = 0; i < 3; ++i) attackers.push_back(bench.Reconnect("nobody"));
    const std::vector<std::string> statements(30, "SELECT printf('%.*c', 3900000, 'x') AS v");
    std::atomic<int> refused{0};
    Measure(state, bench, [&] {
        std::vector<std::thread> calls;
        for (auto& attacker : attackers)
            calls.emplace_back([&] {
                std::string results;
                int32_t retcode = 0;
                if (attacker->SqlMultipleQueries(statements, results, retcode) != S_OK || retcode != 0) ++refused;
            });
        for (auto& call : calls) call.join();
    });
    state.counters["refused_calls"] = refused.load();
}
BENCHMARK(BM_HugeMultipleAnswer)->Arg(0)->Arg(64 << 20)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_LongFormat(benchmark::State& state)
{
    CBenchServer bench;
    int32_t lastCode = 0;
    Measure(state, bench, [&] {
        std::string results;
        bench.nobody->SqlQuery("SELECT length(printf('%.*c', 2000000000, 'x'))", 0, 0, results, lastCode);
    });
    state.counters["retcode"] = lastCode;
}
BENCHMARK(BM_LongFormat)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The longest of three writes of root while nobody sends the attack again and again.
void MeasureWrites(benchmark::State& state, CBenchServer& bench, const std::function<int32_t()>& attack)
{
    double slowest = 0;
    int32_t answer = -1;
    int id = 1000;
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::thread attacker([&] {
            do answer = attack();
            while (!done);
        });
        for (int i = 0; i < 3; ++i) {
            const auto start = std::chrono::steady_clock::now();
            std::string results;
            int32_t retcode = 0;
            bench.root->SqlQuery("insert into ConfigurationOverride (ObjectId, Attribute) values (" +
                                     std::to_string(id++) + ", 'beside')",
                                 0, 0, results, retcode);
            slowest = std::max(slowest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        done = true;
        attacker.join();
    }
    state.counters["other_write_max_ms"] = slowest;
    state.counters["retcode"] = answer;
}

void BM_ProductFunction(benchmark::State& state)
{
    CBenchServer bench;
    MeasureWrites(state, bench, [&] {
        int32_t retcode = 0;
        bench.nobody->SqlQueries({"SELECT instr(printf('%.*c', 2400000, 'a'), printf('%.*c', 1200000, 'a') || 'b')"}, "",
                                 retcode);
        return retcode;
    });
}
BENCHMARK(BM_ProductFunction)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ScriptInStatement(benchmark::State& state)
{
    CBenchServer bench;
    MeasureWrites(state, bench, [&] {
        std::string results;
        int32_t retcode = 0;
        bench.nobody->SqlQuery("SELECT tclscript('while 1 {}')", 0, 0, results, retcode);
        return retcode;
    });
}
BENCHMARK(BM_ScriptInStatement)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

class CNullSink final : public IBrevaneEvents30
{
public:
    HRESULT DBChanged(const std::vector<std::string>&) override { return S_OK; }
    HRESULT RefreshTree(int32_t) override { return S_OK; }
    HRESULT DisplayMessage(const std::string&, const std::string&, int32_t, int32_t) override { return S_OK; }
};

void BM_ManyEventStreams(benchmark::State& state)
{
    CBenchServer bench;
    Measure(state, bench, [&] {
        for (int i = 0; i < 300; ++i) {
            int32_t cookie = 0;
            bench.nobody->Advise(std::make_shared<CNullSink>(), cookie);
        }
    });
    std::this_thread::sleep_for(500ms);
    state.counters["live_streams"] = double(bench.brevane.GetEventSinks().GetLiveCount());
}
BENCHMARK(BM_ManyEventStreams)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

using Milliseconds = std::chrono::duration<double, std::milli>;

// A line's label and the statement it times.
struct NamedStatement
{
    const char* name;
    const char* sql;
};

const NamedStatement kSearches[] = {
    {"like_infix", "SELECT count(*) FROM rpcbench WHERE name LIKE '%123%'"},
    {"instr", "SELECT count(*) FROM rpcbench WHERE instr(name, '123') > 0"},
    {"replace", "SELECT count(*) FROM rpcbench WHERE replace(name, '12', 'x') <> name"},
    {"glob", "SELECT count(*) FROM rpcbench WHERE name GLOB '*123*'"},
    {"like_prefix_index", "SELECT count(*) FROM rpcbench WHERE name LIKE 'NAME 1234%'"},
    {"glob_prefix_index", "SELECT count(*) FROM rpcbench WHERE note GLOB 'note 1234*'"},
};

void BM_Search(benchmark::State& state)
{
    const auto& search = kSearches[state.range(0)];
    CBenchServer bench;
    std::string results;
    int32_t retcode = 0;
    bench.root->SqlQuery("CREATE TABLE rpcbench (id integer primary key, name text COLLATE NOCASE, note text)", 0, 0,
                         results, retcode);
    bench.root->SqlQuery("CREATE INDEX rpcbench_name ON rpcbench (name)", 0, 0, results, retcode);
    bench.root->SqlQuery("CREATE INDEX rpcbench_note ON rpcbench (note)", 0, 0, results, retcode);
    // Callers may not run recursive queries: the hundred thousand rows come from five digits.
    const std::string digits = "(VALUES (0),(1),(2),(3),(4),(5),(6),(7),(8),(9))";
    bench.root->SqlQuery("INSERT INTO rpcbench (name, note) SELECT 'name ' || i, 'note ' || i FROM (SELECT "
                         "a.column1 * 10000 + b.column1 * 1000 + c.column1 * 100 + d.column1 * 10 + e.column1 + 1 AS i "
                         "FROM " + digits + " a, " + digits + " b, " + digits + " c, " + digits + " d, " + digits + " e)",
                         0, 0, results, retcode);
    state.counters["fill_retcode"] = retcode;
    CDataTable plan;
    std::string planBytes;
    bench.root->SqlQuery(std::string("EXPLAIN QUERY PLAN ") + search.sql, 0, 0, planBytes, retcode);
    plan.FromBuffer(planBytes);
    bool indexUsed = false;
    for (int64_t row = 0; row < plan.GetRowCount(); ++row)
        indexUsed |= plan.GetString(row, "detail").find("USING") != std::string::npos;

    sqlite3* local = nullptr;
    sqlite3_open_v2((bench.install + "Corviskline.db").c_str(), &local, SQLITE_OPEN_READONLY, nullptr);
    const auto throughServer = [&] {
        const auto start = std::chrono::steady_clock::now();
        bench.root->SqlQuery(search.sql, 0, 0, results, retcode);
        return Milliseconds(std::chrono::steady_clock::now() - start).count();
    };
    const auto alone = [&] {
        const auto start = std::chrono::steady_clock::now();
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(local, search.sql, -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
        }
        sqlite3_finalize(statement);
        return Milliseconds(std::chrono::steady_clock::now() - start).count();
    };
    // Each side once before the rounds, so that neither pays for the pages' first reads.
    throughServer();
    alone();
    std::vector<double> serverMs, aloneMs, ratios;
    for (auto _ : state) {
        // The two take turns at going first: whatever the machine does meanwhile falls on both.
        const bool serverFirst = serverMs.size() % 2 == 0;
        const double first = serverFirst ? throughServer() : alone();
        const double second = serverFirst ? alone() : throughServer();
        serverMs.push_back(serverFirst ? first : second);
        aloneMs.push_back(serverFirst ? second : first);
        ratios.push_back(serverMs.back() / aloneMs.back());
    }
    sqlite3_close(local);
    state.counters["server_ms"] = Percentile(serverMs, 0.5);
    state.counters["sqlite3_ms"] = Percentile(aloneMs, 0.5);
    state.counters["sqlite3_ms_min"] = Percentile(aloneMs, 0);
    state.counters["sqlite3_ms_max"] = Percentile(aloneMs, 1);
    state.counters["ratio"] = Percentile(ratios, 0.5);
    state.counters["ratio_p25"] = Percentile(ratios, 0.25);
    state.counters["ratio_p75"] = Percentile(ratios, 0.75);
    state.counters["index_used"] = indexUsed;
    state.counters["retcode"] = retcode;
    CDataTable count;
    count.FromBuffer(results);
    state.counters["count"] = count.GetRowCount() > 0 ? std::stod(count.GetStringAt(0, 0)) : -1;
    state.SetLabel(std::string(search.name) + " load " + LoadAverage());
}
BENCHMARK(BM_Search)->DenseRange(0, 5)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(60);

const NamedStatement kLongestCalls[] = {
    {"like_folded_search", "SELECT v LIKE '%' || printf('%.*c', 999, 'A') || 'b%' FROM t"},
    {"glob_search", "SELECT v GLOB '*' || printf('%.*c', 999, 'a') || 'b*' FROM t"},
    {"instr", "SELECT instr(v, printf('%.*c', 999, 'a') || 'b') FROM t"},
    {"replace", "SELECT length(replace(v, 'a', 'b')) FROM t"},
    {"trim", "SELECT length(trim(v, 'a')) FROM t"},
    {"own_trim_at_bound", "SELECT length(trim(printf('%.*c', 20000, 'a'), printf('%.*c', 555, 'é') || 'a'))"},
    {"own_like_at_bound", "SELECT printf('%.*c', 400000, 'a') LIKE '%a' || printf('%.*c', 88, 'a') || 'é'"},
    {"own_json_patch_at_bound",
     "SELECT length(json_patch('{' || replace(printf('%.*c', 4990, 'x'), 'x', '\"k\":1,') || '\"z\":0}', "
     "'{' || replace(printf('%.*c', 4990, 'x'), 'x', '\"j\":1,') || '\"z\":0}'))"},
};

void BM_LongestCall(benchmark::State& state)
{
    const auto& call = kLongestCalls[state.range(0)];
    state.SetLabel(std::string(call.name) + " load " + LoadAverage());
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    using Clock = std::chrono::steady_clock;
    // The call's first look at its statement's stop, as it begins: the call is timed from there,
    // apart from SQLite's reading of the 60 MB row before it.
    Clock::time_point called{};
    bool withDeadline = false;
    RegisterProductCostFunctions(db, [&] {
        const auto now = Clock::now();
        if (called == Clock::time_point{}) called = now;
        return withDeadline && now >= called + std::chrono::milliseconds(20);
    });
    sqlite3_exec(db, "CREATE TABLE t (v text); INSERT INTO t VALUES (printf('%.*c', 60000000, 'a'))", nullptr, nullptr,
                 nullptr);
    const auto run = [&](bool deadline) {
        called = {};
        withDeadline = deadline;
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, call.sql, -1, &statement, nullptr);
        const int answer = sqlite3_step(statement);
        sqlite3_finalize(statement);
        return answer;
    };
    double longest = 0, overrun = 0;
    int answer = 0, stoppedAnswer = 0;
    for (auto _ : state) {
        answer = run(false);
        longest = std::max(longest, Milliseconds(Clock::now() - called).count());
        // Again, with the statement's deadline passing 20 ms into the call.
        stoppedAnswer = run(true);
        overrun = std::max(overrun, Milliseconds(Clock::now() - called).count() - 20);
    }
    sqlite3_close(db);
    state.counters["longest_ms"] = longest;
    state.counters["past_deadline_ms"] = std::max(0.0, overrun);
    // 100: the call ran (SQLITE_ROW); 9: it was interrupted (SQLITE_INTERRUPT).
    state.counters["step"] = answer;
    state.counters["step_with_deadline"] = stoppedAnswer;
}
BENCHMARK(BM_LongestCall)->DenseRange(0, 7)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The process's resident size in MB: now ("VmRSS:"), or its peak since ResetPeakResident ("VmHWM:").
double ResidentMB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(field.size())) / 1024;
    return -1;
}

void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

const char* const kAttacks[] = {"case_80000_whens", "property_list_64MB", "in_list_10MB"};

std::string AttackStatement(int64_t which)
{
    std::string sql;
    if (which == 0) {
        sql = "SELECT CASE 1";
        // Distinct values: SQLite's preparation of them grows with their count squared.
        for (int i = 0; i < 80000; ++i) sql += " WHEN " + std::to_string(i) + " THEN 1";
        sql += " END";
    } else if (which == 1) {
        sql = "SELECT getpropertyfromlist('zz', printf('%.*c', 64000000, ';'))";
    } else {
        sql = "SELECT 1 IN (";
        for (int i = 0; i < 5000000; ++i) sql += "1,";
        sql += "1)";
    }
    return sql;
}

void BM_HostileAttack(benchmark::State& state)
{
    const CTempSettings settings("SqlRequestTimeLimit=10");
    CBenchServer bench;
    const std::string statement = AttackStatement(state.range(0));
    state.SetLabel(std::string(kAttacks[state.range(0)]) + " load " + LoadAverage());
    std::atomic<bool> done{false};
    double slowestWrite = 0;
    int writes = 0, refusedWrites = 0;
    std::thread writer([&] {
        for (int id = 5000; !done; ++id) {
            const auto start = std::chrono::steady_clock::now();
            std::string results;
            int32_t retcode = 0;
            bench.root->SqlQuery("insert into ConfigurationOverride (ObjectId, Attribute) values (" + std::to_string(id) +
                                     ", 'beside')",
                                 0, 0, results, retcode);
            slowestWrite = std::max(slowestWrite, Milliseconds(std::chrono::steady_clock::now() - start).count());
            ++writes;
            refusedWrites += retcode != 0;
            std::this_thread::sleep_for(100ms);
        }
    });
    ResetPeakResident();
    const double start = ResidentMB("VmRSS:");
    int32_t retcode = 0;
    double answered = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        bench.nobody->SqlQueries({statement}, "", retcode);
        answered = Milliseconds(std::chrono::steady_clock::now() - begin).count() / 1000;
    }
    const double peak = ResidentMB("VmHWM:");
    done = true;
    writer.join();
    state.counters["retcode"] = retcode;
    state.counters["answered_s"] = answered;
    state.counters["statement_MB"] = double(statement.size()) / (1 << 20);
    state.counters["rss_start_MB"] = start;
    state.counters["rss_peak_MB"] = peak;
    state.counters["admin_write_max_ms"] = slowestWrite;
    state.counters["admin_writes"] = writes;
    state.counters["admin_refused"] = refusedWrites;
}
BENCHMARK(BM_HostileAttack)->DenseRange(0, 2)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(1);

void BM_HostileStatement(benchmark::State& state)
{
    const CTempSettings settings("SqlRequestTimeLimit=2");
    CBenchServer bench;
    std::string values;
    for (int i = 0; i < 30; ++i) values += (i ? ",(" : "(") + std::to_string(i) + ")";
    const std::string statements[] = {
        "SELECT count(trim(printf('%.*c', 46000, 'a'), printf('%.*c', 45999, 'b') || 'a')) FROM (VALUES " +
            values.substr(0, values.find(",(6)")) + ")",
        "SELECT count(tclscript('while 1 {}')) FROM (VALUES " + values + ")",
        "SELECT printf('%.*c', 2000000, 'a') LIKE '%a' || printf('%.*c', 999, 'a') || 'é'",
    };
    const std::string& statement = statements[state.range(0)];
    state.SetLabel(state.range(0) == 0 ? "trim_rows" : state.range(0) == 1 ? "script_rows" : "like_after_pragma");
    if (state.range(0) == 2) {
        std::string results;
        int32_t retcode = 0;
        bench.root->SqlQuery("PRAGMA case_sensitive_like = ON", 0, 0, results, retcode);
        state.counters["pragma_retcode"] = retcode;
    }
    state.counters["limit_ms"] = 2000;
    MeasureWrites(state, bench, [&] {
        int32_t retcode = 0;
        bench.nobody->SqlQueries({statement}, "", retcode);
        return retcode;
    });
}
BENCHMARK(BM_HostileStatement)->DenseRange(0, 2)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

const char* const kBesideAttacks[] = {"slow_prepare_writer", "readers_held", "memory_in_sum", "reused_write"};

// One attacker's call, sent again and again by its own session.
struct BesideAttack
{
    std::string sql;
    bool history = false;
    // SqlQueries (the writer) rather than SqlQuery.
    bool list = false;
};

std::vector<BesideAttack> BesideAttacks(int64_t which)
{
    if (which == 0) return {{SlowToPrepare(), false, true}};
    if (which == 1) return std::vector<BesideAttack>(8, {EndlessRead()});
    if (which == 2) {
        // Seven a database: the readers such callers may hold, and an account's sessions in use.
        std::vector<BesideAttack> attacks(7, {DoublingTables(17)});
        attacks.resize(14, {DoublingTables(17), true});
        return attacks;
    }
    std::string sql = "INSERT INTO Locks (object) SELECT count(*) FROM sqlite_master a";
    for (char c = 'b'; c <= 'g'; ++c) sql += std::string(", sqlite_master ") + c;
    return {{sql}};
}

// Security groups on: root's group has every right, nobody's Connect and read (0x3) only. Waits
// until the groups are read.
void LowerNobody(CBenchServer& bench)
{
    bench.security.Lock();
    CDataTable& table = bench.security.GetPermissionTable();
    table = CDataTable();
    table.AddColumn("GroupName", 1);
    table.AddColumn("Permissions", 3);
    for (const auto& [group, mask] : {std::pair<const char*, int64_t>{"root", kAllRights}, {"nogroup", 0x3}}) {
        const int row = table.AddRows(1);
        table.SetString(row, "GroupName", group);
        table.SetInt64(row, "Permissions", mask);
    }
    bench.security.UnLock();
    SetSecurityGroupsEnabled(true);
    bench.security.ReloadAccessGroups();
    while (bench.security.IsReaderRunning()) std::this_thread::sleep_for(10ms);
}

// With SqlRequestTimeLimit 10 s, consoles of a caller without the administer right send one attack
// again and again for 20 s while the administrator writes a row and reads a count every 100 ms:
// the administrator's longest and median write and read, its refused calls, and the process's
// resident size before and at its peak (the consoles' copies of the texts included).
void BM_AdministratorBesideAttack(benchmark::State& state)
{
    const CTempSettings settings("SqlRequestTimeLimit=10");
    CBenchServer bench;
    LowerNobody(bench);
    const std::vector<BesideAttack> attacks = BesideAttacks(state.range(0));
    state.SetLabel(std::string(kBesideAttacks[state.range(0)]) + " load " + LoadAverage());
    std::vector<std::unique_ptr<CBrevaneClient>> sessions;
    for (size_t i = 0; i < attacks.size(); ++i) sessions.push_back(bench.Reconnect("nobody"));
    std::vector<double> writes, reads;
    int refused = 0;
    ResetPeakResident();
    const double start = ResidentMB("VmRSS:");
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::vector<std::thread> attackers;
        for (size_t i = 0; i < attacks.size(); ++i)
            attackers.emplace_back([&, client = sessions[i].get(), &attack = attacks[i]] {
                while (!done) {
                    std::string results;
                    int32_t retcode = 0;
                    if (attack.list)
                        client->SqlQueries({attack.sql}, "", retcode);
                    else if (attack.history)
                        client->HistorySqlQuery(attack.sql, 0, 1, results, retcode);
                    else
                        client->SqlQuery(attack.sql, 0, 1, results, retcode);
                }
            });
        const auto end = std::chrono::steady_clock::now() + 20s;
        for (int id = 7000; std::chrono::steady_clock::now() < end; ++id) {
            for (const bool write : {true, false}) {
                const auto begin = std::chrono::steady_clock::now();
                std::string results;
                int32_t retcode = 0;
                bench.root->SqlQuery(write ? "insert into ConfigurationOverride (ObjectId, Attribute) values (" +
                                                 std::to_string(id) + ", 'beside')"
                                           : "select count(*) from Terminals",
                                     0, 1, results, retcode);
                (write ? writes : reads).push_back(Milliseconds(std::chrono::steady_clock::now() - begin).count());
                refused += retcode != 0;
            }
            std::this_thread::sleep_for(100ms);
        }
        done = true;
        for (auto& attacker : attackers) attacker.join();
    }
    state.counters["admin_write_max_ms"] = Percentile(writes, 1);
    state.counters["admin_write_median_ms"] = Percentile(writes, 0.5);
    state.counters["admin_read_max_ms"] = Percentile(reads, 1);
    state.counters["admin_read_median_ms"] = Percentile(reads, 0.5);
    std::vector<std::string> rights;
    sessions.front()->GetPermissions(rights);
    state.counters["attacker_rights"] = double(rights.size());
    state.counters["admin_refused"] = refused;
    state.counters["rss_start_MB"] = start;
    state.counters["rss_peak_MB"] = ResidentMB("VmHWM:");
}
BENCHMARK(BM_AdministratorBesideAttack)->DenseRange(0, 3)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
