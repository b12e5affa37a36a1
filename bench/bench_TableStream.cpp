// Writing and reading the table stream of a 100,000-row, 6-column table, beside a plain memcpy
// of the same number of bytes.
#include "DataTable.h"
#include "Serialize.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace
{
constexpr int64_t kRows = 100000;

// Builds the table on the first call and returns the same one afterwards; it is const, so the
// benchmarks cannot change each other's input.
const CDataTable& Table()
{
    static const CDataTable table = [] {
        CDataTable t;
        t.AddColumn("Id", CDataColumn::TypeInt64);
        t.AddColumn("Name", CDataColumn::TypeString);
        t.AddColumn("Flags", CDataColumn::TypeUInt);
        t.AddColumn("Ratio", CDataColumn::TypeDouble);
        t.AddColumn("Timestamp", CDataColumn::TypeInt64);
        t.AddColumn("Data", CDataColumn::TypeBlob);
        // The rows are added in one go and filled by index; the second argument below is the
        // position in the order of the AddColumn calls.
        t.AddEmptyRows(kRows);
        for (int64_t row = 0; row < kRows; ++row)
        {
            t.LoadInt64At(row, 0, row);
            t.LoadStringAt(row, 1, "terminal-" + std::to_string(row));
            t.LoadUIntAt(row, 2, static_cast<uint32_t>(row * 7));
            t.LoadDoubleAt(row, 3, row / 3.0);
            // Reaches 99,999 << 20 = 104,856,551,424, so the column holds values wider than 32
            // bits.
            t.LoadInt64At(row, 4, row << 20);
            t.LoadBlobAt(row, 5, CBlob::FromText("attr" + std::to_string(row % 100)));
        }
        return t;
    }();
    return table;
}

// Serialises the table once. The read and copy benchmarks take these bytes as input, and all three
// use their count for the throughput.
const std::string& Bytes()
{
    static const std::string bytes = [] {
        std::string b;
        Table().ToBuffer(b);
        return b;
    }();
    return bytes;
}

void BM_WriteTableStream(benchmark::State& state)
{
    for (auto _ : state)
    {
        // A new stream each time, so the cost of filling it from empty is part of the result.
        CSerialize stream;
        Table().WriteTo(stream);
        benchmark::DoNotOptimize(stream.Data().data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(Bytes().size()));
}

void BM_ReadTableStream(benchmark::State& state)
{
    for (auto _ : state)
    {
        CDataTable table;
        if (table.FromBuffer(Bytes()) != 0) state.SkipWithError("stream refused");
        benchmark::DoNotOptimize(table.GetRowCount());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(Bytes().size()));
}

void BM_MemcpySameBytes(benchmark::State& state)
{
    std::string copy(Bytes().size(), '\0');
    for (auto _ : state)
    {
        std::memcpy(copy.data(), Bytes().data(), copy.size());
        // Together the two calls make the copy observable, so the compiler cannot drop it.
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(Bytes().size()));
}
} // namespace

BENCHMARK(BM_WriteTableStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTableStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
