// Small-query round trips through the configuration database thread, beside the same query run
// directly on a connection owned by the calling thread.
#include "BVDB.h"
#include "BrevaneQuery.h"
#include "DBThread.h"
#include "DataTable.h"
#include "SqlQuery.h"
#include "StringArrayEx.h"
#include "testing/ScratchDir.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Writes the one row that kSelect finds by its TerminalId, so each timed query returns the same
// single value.
constexpr const char* kInsert = "INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (1, 'Name', 'bench')";
constexpr const char* kSelect = "SELECT Value FROM Terminals WHERE TerminalId=1";

// Start-up and the insert happen before the loop and aren't timed. What remains is one request to
// the database thread and its answer.
void BM_SelectThroughDatabaseThread(benchmark::State& state)
{
    CScratchDir file;
    CDBThread thread;
    thread.SetDatabaseFile(file.File("Corviskline.db"));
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
        // Uses the result so that the compiler can't drop the work as unused.
        benchmark::DoNotOptimize(result.GetRowCount());
    }
    // One query per iteration, so the items per second reported are queries per second.
    state.SetItemsProcessed(state.iterations());
}
// The query runs on another thread, whose work the caller's CPU time would miss; wall time covers
// the whole round trip.
BENCHMARK(BM_SelectThroughDatabaseThread)->UseRealTime();

void BM_SelectDirectlyOnConnection(benchmark::State& state)
{
    CScratchDir file;
    CBVDB db;
    db.SetFileName(file.File("Corviskline.db"));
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
    // Both statements are finalized while their connection is still open, and only then is it
    // closed.
    query.Finalize();
    insert.Finalize();
    db.Close();
}
// Wall time here too, so that the two results can be compared.
BENCHMARK(BM_SelectDirectlyOnConnection)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
