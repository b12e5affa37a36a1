// The vCenter client against the test vCenter: the inventory of 2,000 machines and a batch of
// 1,000 changes, each beside a plain libcurl fetch of the same replies without parsing (the ratio
// of the two is the client's own cost; the simulator's time is in both).
#include "VcsimProcess.h"
#include "VimHttp.h"
#include "VimPorts.h"
#include "VimRequest.h"
#include "VimTraversal.h"
#include "testing/ScratchDir.h"
#include "testing/TempSettings.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
struct Bench
{
    CScratchDir scratch;
    CVcsimProcess sim{scratch.File("vcsim"), 2000};
    CTempSettings settings{"VCenterCAFile=" + sim.Certificate()};
};

Bench& Shared()
{
    static Bench bench;
    return bench;
}

const VimMoRef Collector{"PropertyCollector", "propertyCollector"};

std::string InventoryRequest()
{
    return VimEnvelope("RetrievePropertiesEx", Collector,
                       "<specSet><propSet><type>ManagedEntity</type><pathSet>name</pathSet><pathSet>parent</pathSet>"
                       "</propSet><propSet><type>Folder</type><pathSet>childType</pathSet></propSet>" +
                           VimInventoryObjectSet({"Folder", "group-d1"}) + "</specSet><options/>");
}

// A logged-in plain client: the same requests, the replies only fetched.
class CPlainClient
{
public:
    explicit CPlainClient(const Bench& bench) : m_url(bench.sim.Address())
    {
        m_http.SetOptions(ReadVimHttpOptions());
        Post(VimEnvelope("Login", {"SessionManager", "SessionManager"},
                         VimElement("userName", "vcuser") + VimElement("password", "vcpass")));
    }
    std::string Post(const std::string& body)
    {
        std::string reply, error;
        if (m_http.Post(m_url, body, reply, error) != VIM_OK) std::abort();
        return reply;
    }

private:
    CVimHttp m_http;
    std::string m_url;
};

std::string Between(const std::string& text, const std::string& open, const std::string& close)
{
    const size_t start = text.find(open);
    if (start == std::string::npos) return "";
    return text.substr(start + open.size(), text.find(close, start) - start - open.size());
}

void BM_GetInventory(benchmark::State& state)
{
    auto server = CreateVimServer();
    if (server->Connect(Shared().sim.Address(), "vcuser", "vcpass") <= 0) return state.SkipWithError("no login");
    for (auto _ : state) benchmark::DoNotOptimize(server->GetInventory()->size());
}

void BM_PlainFetchInventory(benchmark::State& state)
{
    CPlainClient plain(Shared());
    for (auto _ : state) {
        std::string reply = plain.Post(InventoryRequest());
        for (std::string token; !(token = Between(reply, "<token>", "</token>")).empty();)
            reply = plain.Post(VimEnvelope("ContinueRetrievePropertiesEx", Collector, VimElement("token", token)));
    }
}

void BM_GetUpdates(benchmark::State& state)
{
    auto server = CreateVimServer();
    if (server->Connect(Shared().sim.Address(), "vcuser", "vcpass") <= 0) return state.SkipWithError("no login");
    server->StartUpdates(VIM_UPDATES_INVENTORY);
    server->GetUpdates();
    for (auto _ : state) {
        state.PauseTiming();
        Shared().sim.Control(R"({"op": "churn", "count": 1000})");
        state.ResumeTiming();
        if (server->GetUpdates()->size() < 1000) return state.SkipWithError("short batch");
    }
}

void BM_PlainFetchUpdates(benchmark::State& state)
{
    CPlainClient plain(Shared());
    plain.Post(VimEnvelope("CreateFilter", Collector,
                           "<spec><propSet><type>ManagedEntity</type><pathSet>name</pathSet><pathSet>parent</pathSet>"
                           "</propSet>" + VimInventoryObjectSet({"Folder", "group-d1"}) +
                               "</spec><partialUpdates>false</partialUpdates>"));
    const std::string wait = VimEnvelope("WaitForUpdatesEx", Collector, "<version></version><options><maxWaitSeconds>0"
                                                                        "</maxWaitSeconds></options>");
    plain.Post(wait);
    for (auto _ : state) {
        state.PauseTiming();
        Shared().sim.Control(R"({"op": "churn", "count": 1000})");
        state.ResumeTiming();
        benchmark::DoNotOptimize(plain.Post(wait).size());
    }
}
}

BENCHMARK(BM_GetInventory)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PlainFetchInventory)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_GetUpdates)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PlainFetchUpdates)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_MAIN();
