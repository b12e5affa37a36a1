// Filling a table from a 100,000-row SELECT through CSqlQuery, beside a bare sqlite3_step loop
// that copies the same six columns into plain vectors. Goal: the query within 1.5x of the loop.
#include "Blob.h"
#include "DataTable.h"
#include "SqlConn.h"
#include "SqlQuery.h"
#include "testing/ScratchDir.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <string>
#include <vector>

namespace {

constexpr int kRows = 100000;
constexpr const char* kSelect = "SELECT id, name, ratio, flags, note, data FROM rows";

class BenchDatabase
{
public:
    BenchDatabase()
    {
        m_conn.SetFileName(m_dir.File("bench.db"));
        if (m_conn.Open() != SQLITE_OK) std::abort();
        CSqlQuery fill;
        fill.SetSql("CREATE TABLE rows (id integer primary key, name text, ratio real, flags integer, note text, data blob);"
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<" + std::to_string(kRows) +
                    ") INSERT INTO rows SELECT i, 'terminal-' || i, i / 7.0, i % 17, "
                    "CASE WHEN i % 3 = 0 THEN NULL ELSE 'a note of some length ' || i END, randomblob(16) FROM n");
        if (fill.ExecuteOn(m_conn) != SQLITE_OK) std::abort();
    }
    ~BenchDatabase() { m_conn.Close(); }
    CSqlConn& Conn() { return m_conn; }

private:
    CScratchDir m_dir;
    CSqlConn m_conn;
};

BenchDatabase& Database()
{
    static BenchDatabase database;
    return database;
}

void BM_SqlQueryIntoDataTable(benchmark::State& state)
{
    CSqlConn& conn = Database().Conn();
    CSqlQuery query;
    for (auto _ : state) {
        CDataTable table;
        query.SetSql(kSelect);
        if (query.ExecuteInto(conn, table) != SQLITE_OK || table.GetRowCount() != kRows) state.SkipWithError("query failed");
        benchmark::DoNotOptimize(table);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_BareStepIntoVectors(benchmark::State& state)
{
    sqlite3* db = Database().Conn().GetHandle();
    for (auto _ : state) {
        std::vector<int64_t> ids, flags;
        std::vector<std::string> names, notes;
        std::vector<double> ratios;
        std::vector<CBlob> data;
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, kSelect, -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            ids.push_back(sqlite3_column_int64(stmt, 0));
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
            names.emplace_back(name ? name : "");
            ratios.push_back(sqlite3_column_double(stmt, 2));
            flags.push_back(sqlite3_column_int64(stmt, 3));
            const auto* note = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 4));
            notes.emplace_back(note ? note : "");
            data.emplace_back(sqlite3_column_blob(stmt, 5), static_cast<size_t>(sqlite3_column_bytes(stmt, 5)));
        }
        sqlite3_finalize(stmt);
        if (ids.size() != kRows) state.SkipWithError("loop failed");
        benchmark::DoNotOptimize(ids);
        benchmark::DoNotOptimize(data);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_SqlQueryIntoDataTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareStepIntoVectors)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
