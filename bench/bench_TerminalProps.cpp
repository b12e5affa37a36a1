// Effective terminal properties (TerminalProps) for a large configuration, beside the plain SELECT
// of the same rows through the same database thread: every terminal (Id -1), and 2,000 listed
// sparse ids (which select their whole range). 10,000 terminals of 79 attributes each sit in a three-level group tree.
#include "BrevaneQuery.h"
#include "DBThread.h"
#include "DataTable.h"
#include "GroupTrees.h"
#include "SecuredStoredProcedures.h"
#include "SqlIdList.h"
#include "StringArrayEx.h"
#include "testing/ScratchDir.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr int kTerminals = 10000;
constexpr int kAttributes = 79;
constexpr int kListed = 2000;
// Groups 1 to 10 at the top each hold ten groups (11 to 110); terminals (from 1000) sit in those.
constexpr int kFirstTerminal = 1000;

class Configuration
{
public:
    // Loads the configuration in dependency order: database thread, rows, then the group trees
    // rebuilt from what was stored. If the thread does not start, nothing is loaded and m_started
    // stays false, which the runners test before using it.
    Configuration()
    {
        m_thread.SetDatabaseFile(m_folder.File("Corviskline.db"));
        m_started = m_thread.StartThread();
        if (!m_started) return;
        CStringArrayEx statements;
        std::string tree = "INSERT INTO Tree (TerminalId, ParentId) VALUES (1, 0)";
        for (int group = 2; group <= 10; ++group) tree += ", (" + std::to_string(group) + ", 0)";
        // Each top group takes ten in a row: 11 to 20 go under 1 + 0 = 1, and 110 goes under 1 +
        // 99 / 10 = 10.
        for (int group = 11; group <= 110; ++group)
            tree += ", (" + std::to_string(group) + ", " + std::to_string(1 + (group - 11) / 10) + ")";
        // Deals the terminals in turn to the 100 lower groups, 100 to each: terminal 250 gets id
        // 1250 and parent 11 + 50 = 61.
        for (int terminal = 0; terminal < kTerminals; ++terminal)
            tree += ", (" + std::to_string(kFirstTerminal + terminal) + ", " + std::to_string(11 + terminal % 100) + ")";
        statements.push_back(tree);
        AddObjects(statements, 1, 110, 1);
        AddObjects(statements, kFirstTerminal, kFirstTerminal + kTerminals - 1, 0);
        m_thread.ExecuteQueriesAsSystem(statements, nullptr, 0);
        // Reads the tree back from the database, so it must follow the inserts; Rebuild then hands
        // these rows to the server's group trees.
        CBrevaneQuery query;
        query.SetSql("select * from tree");
        CDataTable rows;
        query.ExecuteInto(m_thread, rows);
        GetServerGroupTrees().Rebuild(rows, CDataTable(), CDataTable());
    }
    ~Configuration()
    {
        // Empties the group trees, which live outside this object, before the database they were
        // filled from goes.
        GetServerGroupTrees().Rebuild(CDataTable(), CDataTable(), CDataTable());
        m_thread.Stop(0);
    }

    bool Started() const { return m_started; }
    CDBThread& Thread() { return m_thread; }

private:
    // Every object gets every attribute; groups impose every fifth of theirs.
    static void AddObjects(CStringArrayEx& statements, int first, int last, int imposing)
    {
        // One statement per 500 objects, at most 500 * 79 = 39,500 rows, which bounds the length
        // of the SQL. The 110 groups need one statement and the 10,000 terminals 20.
        for (int id = first; id <= last; id += 500)
        {
            std::string insert = "INSERT INTO Terminals (TerminalId, Attribute, Type, Value, UseGroupValue) VALUES ";
            for (int object = id; object < id + 500 && object <= last; ++object)
            {
                for (int a = 0; a < kAttributes; ++a)
                {
                    const std::string name = a == 0 ? "Name" : "Attribute" + std::to_string(a);
                    // Only the first row of a statement goes without a leading comma. The last
                    // value is 1 for groups where a % 5 is 1, that is attributes 1, 6 and so on to
                    // 76, 16 of the 79.
                    insert += (object == id && a == 0 ? "(" : ", (") + std::to_string(object) + ", '" + name +
                              "', 'string', 'v" + std::to_string(object) + "', " +
                              std::to_string(imposing && a % 5 == 1 ? 1 : 0) + ")";
                }
            }
            statements.push_back(insert);
        }
    }

    // Declared before the thread so that it is destroyed after it, as the database file sits in
    // this folder.
    CScratchDir m_folder;
    CDBThread m_thread;
    bool m_started = false;
};

// Built on the first call, which the runners make before their timed loops, so loading about
// 800,000 rows does not count.
Configuration& Shared()
{
    static Configuration configuration;
    return configuration;
}

// Every fifth terminal: ids spread over the whole range.
CDataTable ListedIds()
{
    CDataTable input;
    const int64_t column = input.AddColumn("Id", 3);
    // Gives 1000, 1005 and so on to 1000 + 1999 * 5 = 10995.
    for (int i = 0; i < kListed; ++i) input.SetInt64At(input.AddRows(1), column, kFirstTerminal + i * 5);
    return input;
}

void RunTerminalProps(benchmark::State& state, CDataTable input)
{
    Configuration& configuration = Shared();
    if (!configuration.Started())
    {
        state.SkipWithError("database thread did not start");
        return;
    }
    CSecuredStoredProcedures procedures;
    procedures.SetRunAs(kAllRights, "bench");
    int64_t rows = 0;
    for (auto _ : state)
    {
        CDataTable output;
        procedures.Execute(configuration.Thread(), "TerminalProps", input, output);
        // Kept for the rows counter, which shows how much the last iteration returned, to set
        // beside the plain SELECT.
        rows = output.GetRowCount();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void RunPlainSelect(benchmark::State& state, const std::string& condition)
{
    Configuration& configuration = Shared();
    if (!configuration.Started())
    {
        state.SkipWithError("database thread did not start");
        return;
    }
    int64_t rows = 0;
    for (auto _ : state)
    {
        CBrevaneQuery query;
        query.SetTable("Terminals", CConstructSql::StatementSelect);
        query.AddColumn("*");
        // An empty condition adds no WHERE clause, so the groups' own rows come back along with
        // the terminals'.
        if (!condition.empty()) query.AddWhereClause(condition, "AND");
        query.AddOrderBy("id", "ASC");
        CDataTable output;
        query.ExecuteInto(configuration.Thread(), output);
        rows = output.GetRowCount();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_TerminalPropsEveryTerminal(benchmark::State& state)
{
    CDataTable input;
    input.SetInt64At(input.AddRows(1), input.AddColumn("Id", 3), -1);
    RunTerminalProps(state, input);
}
// Real time counts the work done on the database thread, which the caller's CPU time would miss.
BENCHMARK(BM_TerminalPropsEveryTerminal)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PlainSelectEveryTerminal(benchmark::State& state) { RunPlainSelect(state, ""); }
BENCHMARK(BM_PlainSelectEveryTerminal)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_TerminalPropsListedSparseIds(benchmark::State& state) { RunTerminalProps(state, ListedIds()); }
BENCHMARK(BM_TerminalPropsListedSparseIds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// More than eight listed ids select their range: the same rows here.
void BM_PlainSelectListedSparseIds(benchmark::State& state)
{
    // The bounds are the first and last listed ids, 1000 and 10995, which take in 9,996 terminals
    // rather than 2,000.
    RunPlainSelect(state, SqlIdRangeCondition("TerminalId", kFirstTerminal, kFirstTerminal + (kListed - 1) * 5));
}
BENCHMARK(BM_PlainSelectListedSparseIds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
