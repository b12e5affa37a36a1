// A batch of 1,000 change rows fetched from the configuration database, beside the same fetch
// delivered to 50 console streams (each registered for one of five tables), and the main thread's
// time per delivered batch with one stalled console beside none ("vs_none" near 1: enqueueing never
// waits for a console).
#include "Brevane.h"
#include "BrevaneSecurity.h"
#include "DBThread.h"
#include "EventStream.h"
#include "IdentityProvider.h"
#include "RpcServerOptions.h"
#include "StringArrayEx.h"
#include "testing/ScratchDir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 1000;
constexpr int kStreams = 50;
const char* const kTables[] = {"TerminalCommands", "EmailMessages", "EvenloadLoad", "EventTime", "ArpTable"};

std::string Insert(int i)
{
    switch (i % 5) {
    case 0: return "insert into TerminalCommands (TermId, CmdFunction) values (" + std::to_string(i) + ", 'Reboot')";
    case 1: return "insert into EmailMessages (\"To\", Body) values ('ops', 'mail " + std::to_string(i) + "')";
    case 2: return "insert into EvenloadLoad (ServerId, GroupId) values (" + std::to_string(i) + ", 1)";
    case 3: return "insert into EventTime (EventTime) values (" + std::to_string(i) + ")";
    default:
        return "insert or replace into ArpTable (TerminalId, IPAddress) values (" + std::to_string(i) + ", '10.0.0.1')";
    }
}

// The configuration database on a scratch file and the server object with 50 console streams.
class CChangeBench
{
public:
    CChangeBench()
    {
        m_database.SetDatabaseFile(m_folder.File("Corviskline.db"));
        m_database.StartThread();
        for (int i = 0; i < kRows; ++i) m_batch.push_back(Insert(i));
        m_brevane.FinalConstruct();
        m_brevane.SetDatabases(&m_database, nullptr);
        for (int i = 0; i < kStreams; ++i) {
            auto stream = std::make_shared<CEventStream>(size_t(1) << 20, nullptr);
            const int32_t cookie = m_brevane.GetEventSinks().Advise(stream);
            m_brevane.GetCallbackMap().AddCookie(kTables[i % 5], uint32_t(cookie));
            m_streams.push_back(stream);
        }
    }
    ~CChangeBench() { m_database.Stop(0); }

    // Writes the batch: its change rows wait in the database.
    void Write()
    {
        m_database.ExecuteQueriesAsSystem(m_batch, nullptr, 0);
        CStringArrayEx cleanup;
        for (const char* table : {"TerminalCommands", "EmailMessages", "EvenloadLoad", "EventTime"})
            cleanup.push_back(std::string("delete from ") + table);
        m_database.ExecuteQueriesAsSystem(cleanup, nullptr, 0);
    }
    void Fetch(CDataTable& changes) { m_database.GetTriggerData(changes); }
    void Deliver(const CDataTable& changes) { m_brevane.FireDBChanged(changes); }
    // The consoles take what was sent to them.
    void Drain()
    {
        brevane::Event event;
        for (auto& stream : m_streams)
            while (stream->Next(event, std::chrono::milliseconds(0))) {}
    }
    // A console that reads nothing, with the console port's queue length; when it is dropped for
    // a full queue, a fresh one stalls in its place.
    void SetStalled(bool stalled)
    {
        if (m_stalledCookie && (!stalled || m_stalled->IsClosed())) {
            m_brevane.GetEventSinks().Unadvise(m_stalledCookie, m_stalled.get());
            m_stalledCookie = 0;
        }
        if (!stalled || m_stalledCookie) return;
        m_stalled = std::make_shared<CEventStream>(CRpcServerOptions().eventQueueLength, nullptr);
        m_stalledCookie = m_brevane.GetEventSinks().Advise(m_stalled);
        m_brevane.GetCallbackMap().AddCookie(kTables[0], uint32_t(m_stalledCookie));
    }

private:
    CScratchDir m_folder;
    CDBThread m_database;
    CStringArrayEx m_batch;
    CNssIdentityProvider m_provider;
    CBrevaneSecurity m_security{m_provider};
    std::atomic<bool> m_starting{false};
    CBrevane m_brevane{m_starting, m_security};
    std::vector<std::shared_ptr<CEventStream>> m_streams;
    std::shared_ptr<CEventStream> m_stalled;
    int32_t m_stalledCookie = 0;
};

CChangeBench& Bench()
{
    static CChangeBench bench;
    return bench;
}

void BM_FetchOnly(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Bench().Write();
        CDataTable changes;
        state.ResumeTiming();
        Bench().Fetch(changes);
        benchmark::DoNotOptimize(changes.GetRowCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows * 2);
}
BENCHMARK(BM_FetchOnly)->Unit(benchmark::kMillisecond);

void BM_FetchAndDeliverTo50(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Bench().Write();
        Bench().Drain();
        CDataTable changes;
        state.ResumeTiming();
        Bench().Fetch(changes);
        Bench().Deliver(changes);
    }
    state.SetItemsProcessed(state.iterations() * kRows * 2);
}
BENCHMARK(BM_FetchAndDeliverTo50)->Unit(benchmark::kMillisecond);

// The main thread's part of a batch (the fetch excluded) with one stalled console, timed beside
// the same delivery without it.
void BM_MainThreadWithAStalledConsole(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    CDataTable changes;
    Bench().Write();
    Bench().Fetch(changes);
    Clock::duration none{}, stalled{};
    for (auto _ : state) {
        Bench().SetStalled(false);
        Bench().Drain();
        auto start = Clock::now();
        Bench().Deliver(changes);
        none += Clock::now() - start;

        Bench().SetStalled(true);
        Bench().Drain();
        start = Clock::now();
        Bench().Deliver(changes);
        const auto took = Clock::now() - start;
        stalled += took;
        state.SetIterationTime(std::chrono::duration<double>(took).count());
    }
    Bench().SetStalled(false);
    state.counters["vs_none"] = double(stalled.count()) / double(std::max<Clock::rep>(none.count(), 1));
}
BENCHMARK(BM_MainThreadWithAStalledConsole)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
