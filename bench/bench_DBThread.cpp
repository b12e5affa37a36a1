// Small-query round trips through the configuration database thread, beside the same query run
// directly on a connection owned by the calling thread.
#include "BVDB.h"
#include "BrevaneQuery.h"
#include "DBThread.h"
#include "DataTable.h"
#include "SqlQuery.h"
#include "StringArrayEx.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

class ScratchFile
{
public:
    ScratchFile()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench-dbthread-XXXXXX").string();
        if (mkdtemp(pattern.data())) m_dir = pattern;
    }
    ~ScratchFile()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    std::string Path() const { return (m_dir / "Corviskline.db").string(); }

private:
    std::filesystem::path m_dir;
};

constexpr const char* kInsert = "INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (1, 'Name', 'bench')";
constexpr const char* kSelect = "SELECT Value FROM Terminals WHERE TerminalId=1";

void BM_SelectThroughDatabaseThread(benchmark::State& state)
{
    ScratchFile file;
    CDBThread thread;
    thread.SetDatabaseFile(file.Path());
    if (!thread.StartThread()) {
        state.SkipWithError("database thread did not start");
        return;
    }
    CStringArrayEx setup;
    setup.push_back(kInsert);
    thread.ExecuteQueriesAsSystem(setup, nullptr, 0);
    CBrevaneQuery query;
    query.SetSql(kSelect);
    CDataTable result;
    for (auto _ : state) {
        if (query.ExecuteInto(thread, result) != 0) state.SkipWithError("query failed");
        benchmark::DoNotOptimize(result.GetRowCount());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SelectThroughDatabaseThread)->UseRealTime();

void BM_SelectDirectlyOnConnection(benchmark::State& state)
{
    ScratchFile file;
    CBVDB db;
    db.SetFileName(file.Path());
    db.Open();
    CSqlQuery insert;
    insert.SetSql(kInsert);
    insert.Execute(db);
    CSqlQuery query;
    query.SetSql(kSelect);
    CDataTable result;
    for (auto _ : state) {
        if (query.Execute(db, &result) != 0) state.SkipWithError("query failed");
        benchmark::DoNotOptimize(result.GetRowCount());
    }
    state.SetItemsProcessed(state.iterations());
    query.Finalize();
    insert.Finalize();
    db.Close();
}
BENCHMARK(BM_SelectDirectlyOnConnection)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
