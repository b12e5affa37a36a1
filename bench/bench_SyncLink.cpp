// A partner link under load, the peer being the scripted one of the link tests on 127.0.0.3 and
// the link this server's on 127.0.0.2: statements the peer asks for (message 5 "SELECT 1") per
// second beside the same query sent straight to the database thread, and a 64 MiB file (message 8)
// beside the same bytes over a bare loopback connection; each plain and enciphered (0x8000), with
// the ratios to the baseline.
#include "BrevaneQuery.h"
#include "DBThread.h"
#include "DataTable.h"
#include "HistoryDBThread.h"
#include "SqlQuery.h"
#include "SyncPeer.h"
#include "SyncSettings.h"
#include "SynchronizeBrevane.h"
#include "platform/UniqueFd.h"
#include "testing/ScratchDir.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace {

// Two loopback addresses let one machine play both ends. kPeer is also the address entered in
// CorvisklineServers and given to AttachConnection, so the uses must agree.
constexpr const char* kServer = "127.0.0.2";
constexpr const char* kPeer = "127.0.0.3";
constexpr uint16_t kRequest = 0x0001;
constexpr uint16_t kResponse = 0x0002;
constexpr uint16_t kWants = 0x0020;
constexpr uint16_t kEncrypted = syncpeer::kEncrypted;
constexpr uint64_t kAllRights = 0x7FFFFFFFFFFFFFFF;
constexpr size_t kFileBytes = 64u << 20;
constexpr int kBaselineQueries = 5000;
constexpr int kFileWaitMs = 120000;

// The link as master of a server that started first; the rest of the manager does nothing.
class CBenchManager final : public ISyncLinkManager
{
public:
    bool IsMaster() override { return true; }
    bool UseNames() override { return false; }
    // Must stay above the up-time of 1.0 that the peer sends in the fixture, since the election
    // there relies on the peer being the younger side.
    SyncUptime GetUptime() override { return {10.0, true}; }
    void UpdateSyncState() override {}
    void SetMirrorLink(CSynchronizeBrevane*) override {}
    bool IsMasterLink(const CSynchronizeBrevane*) override { return false; }
    bool FollowsPeerOf(CSynchronizeBrevane*) override { return false; }
    bool IsMirrorLink(const CSynchronizeBrevane*) override { return false; }
    bool SetLocalMaster(CSynchronizeBrevane*) override { return true; }
    bool SetPeerMaster(CSynchronizeBrevane*) override { return true; }
    void MasterLinkEnded(CSynchronizeBrevane*) override {}
    bool IsDuplicateLink(const std::string&, const std::string&) override { return false; }
    void DeleteFilesOnPeers(const std::vector<std::string>&, const std::string&) override {}
    bool SendFileToPeers(const std::string&, const std::string&) override { return false; }
    void RequestLinkCheck() override {}
    void PeerDroppedDuplicate() override {}
    void SetKeyMismatch(const std::string&, bool) override {}
    void NoteDeclined(const std::string&, bool) override {}
    bool WasDeclined(const std::string&) override { return false; }
    void ReplayOntoMaster(const std::string&) override {}
    bool HasKeptWrites() override { return false; }
    SyncJournalPlace JournalPlace() override { return {}; }
    std::vector<uint64_t> JournalWritesNotHeld() override { return {}; }
    void PassOnPlace(const void*, const SyncJournalPlace&) override {}
    void ForgetPlace(const void*) override {}
};

class CBenchCore final : public ISyncServerCore
{
public:
    bool GetAutoSync() override { return true; }
    void CollectData(const std::string&, const std::string&, int32_t, bool) override {}
    void SetConfigurationReplaced() override {}
    void PostRemoteChanges(int, std::unique_ptr<CDataTable>) override {}
    int GetConsoleCount() override { return 0; }
    void RefreshConsoleCount() override {}
    CServerFiles* GetServerFiles() override { return nullptr; }
    void AddSyncEvent(const std::string&, const std::string&) override {}
    void AddSystemEvent(const std::string&, const std::string&, const std::string&, const std::string&) override {}
};

// Turns a failed check into an exception, so a benchmark stops instead of reporting a rate for
// work that did not happen.
void Require(bool condition, const std::string& what)
{
    if (!condition) throw std::runtime_error(what);
}

void Exec(CDBThread& db, const std::string& sql)
{
    CBrevaneQuery query;
    query.SetSql(sql);
    Require(query.ExecuteOn(db, nullptr) == 0, sql + ": " + query.GetErrorText());
}

// Builds the payload of message 5: index, rights, user name, a number and then the serialised
// query as a block, in that order.
syncpeer::CPeerPayload Statement(uint32_t index, const std::string& sql)
{
    CSqlQuery query;
    query.SetSql(sql);
    std::string stream;
    Require(query.ToBytes(stream) == 0, "statement not serialised");
    return syncpeer::CPeerPayload().U32(index).U64(kAllRights).Text("admin").U32(10).Block(stream);
}

// Two scratch databases, a 64 MiB file in the install folder and an incoming link elected master,
// with the key offers exchanged both ways so that either kind of request can be sent.
struct Fixture
{
    // Brings the link up in the order it depends on: files and databases, then the connection,
    // then the link on its own thread, and last the exchange in which this thread plays the peer.
    // Steps are checked as they go, because a later one could otherwise wait for an answer that
    // cannot come.
    Fixture()
    {
        std::filesystem::create_directories(folder.File("install"));
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the link can be asked for it.
        std::ofstream(folder.File("install/bench.bin"), std::ios::binary)
            .write(std::string(kFileBytes, 'b').data(), static_cast<std::streamsize>(kFileBytes));
        config.SetDatabaseFile(folder.File("Corviskline.db"));
        history.SetDatabaseFile(folder.File("CKHistory.db"));
        Require(config.StartThread() && history.StartThread(), "database threads did not start");
        // This row and the next are written before the link exists, so the encryption setting and
        // the partner's address are in place whenever it reads them.
        Exec(config, "Insert or replace into SystemConfig (Property, Value) values ('EncryptSync', 'YES')");
        Exec(config, std::string("Insert into CorvisklineServers (Name, IPAddress) values ('partner', '") + kPeer + "')");

        syncpeer::CPeerListener listener(kServer);
        Require(peer.Connect(kPeer, kServer, listener.Port()), "peer did not connect");
        // Connecting before accepting works on one thread because the kernel completes the TCP
        // handshake for a listening socket and queues the connection until it is accepted.
        incoming.Reset(listener.Accept());
        Require(incoming.Get() >= 0, "no incoming connection");
        // The callback reads stopping through this, so the fixture must outlive the link and stay
        // where it is.
        link = std::make_unique<CSynchronizeBrevane>(SyncLinkEnvironment{
            manager, core, config, history, folder.File("install/"), [this] { return stopping.load(); }, nullptr});
        link->AttachConnection(incoming.Get(), kPeer, kServer);
        // The link's loop needs its own thread, as the constructor goes on to send requests and
        // wait for the replies.
        linkThread = std::thread([this] { link->RunInCallingThread(); });

        // The peer's shorter up-time gives way; the link then asks for the version.
        Require(peer.Send(3, kRequest, syncpeer::UpTime(1.0)) && peer.ReceiveCode(3, 7000, kResponse),
                "no election");
        Require(peer.Send(2, kRequest, syncpeer::Bytes{}) && peer.ReceiveCode(2, 5000, kResponse), "no version");
        // The link changes to enciphered sending on its own thread, so its state is polled every 5
        // ms for at most 10 seconds.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!link->IsEncryptedSending() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Require(link->IsEncryptedSending(), "the link offered no key");
        // One key serves both directions. It is set for receiving before the offer goes out and
        // for sending only afterwards; the 128 in the offer matches the size asked of GetSyncKey.
        const std::string key = GetSyncKey(128);
        peer.SetReceiveKey(key);
        Require(peer.Send(22, kRequest, syncpeer::CPeerPayload().U32(1).U32(128)), "key offer not sent");
        peer.SetSendKey(key);
    }
    // Ends the link before the things it uses: the flag and Stop tell it to finish, join waits
    // until its loop has returned, and only then may the link object go, since the thread runs
    // inside it. The database threads stop last because the link was given both.
    ~Fixture()
    {
        stopping = true;
        link->Stop(0);
        linkThread.join();
        link.reset();
        history.Stop(0);
        config.Stop(0);
    }

    // The answer to one request of the peer; frames of other codes are passed over.
    syncpeer::PeerFrame Ask(uint16_t code, uint16_t flags, const syncpeer::CPeerPayload& payload, bool encrypt,
                            int timeoutMs)
    {
        // encrypt sets the flag and also tells Send to encipher, so the two cannot disagree: a
        // statement carries 0x0021 plain and 0x8021 enciphered.
        Require(peer.Send(code, static_cast<uint16_t>(flags | (encrypt ? kEncrypted : 0)), payload, encrypt),
                "request not sent");
        const auto answer = peer.ReceiveCode(code, timeoutMs, kResponse);
        Require(answer.has_value(), "no answer to message " + std::to_string(code));
        // Checked both ways: an enciphered answer to a plain request is rejected too, so neither
        // run can report the speed of the other kind.
        Require(((answer->flags & kEncrypted) != 0) == encrypt, "answer not enciphered as asked");
        return *answer;
    }

    // Members are destroyed in reverse order, so the folder, declared first, goes only after the
    // database objects whose files it holds.
    CScratchDir folder;
    CDBThread config;
    CHistoryDBThread history;
    CBenchManager manager;
    CBenchCore core;
    // Atomic because the destructor sets it while the link's thread may be reading it through the
    // callback.
    std::atomic<bool> stopping{false};
    syncpeer::CSyncPeer peer;
    // The connection thread's descriptor: the link only shuts it down.
    CUniqueFd incoming;
    std::unique_ptr<CSynchronizeBrevane> link;
    std::thread linkThread;
};

// Built on the first call and kept until the program exits, so the benchmarks share one link and
// one key exchange. Callers fetch it before starting their clocks, which keeps the set-up out of
// the rates.
Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Sends the queries one at a time, waiting for each one-row result, as the peer's requests do;
// 5000 queries in 0.5 s give 10,000 per second.
double MeasureDatabaseQueriesPerSecond()
{
    Fixture& fixture = GetFixture();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kBaselineQueries; ++i)
    {
        CBrevaneQuery query;
        query.SetSql("SELECT 1");
        CDataTable result;
        Require(query.ExecuteInto(fixture.config, result) == 0 && result.GetRowCount() == 1, "SELECT 1 failed");
    }
    return kBaselineQueries / SecondsSince(start);
}

// Measures once and keeps the figure, so the plain and enciphered runs are compared with the same
// baseline.
double DatabaseQueriesPerSecond()
{
    static const double perSecond = MeasureDatabaseQueriesPerSecond();
    return perSecond;
}

// The file's bytes through a bare connection between the same two addresses, one write and
// reads until all arrived.
double MeasureLoopbackBytesPerSecond()
{
    syncpeer::CPeerListener listener(kServer);
    syncpeer::CSyncPeer sender;
    Require(sender.Connect(kPeer, kServer, listener.Port()), "loopback connect failed");
    syncpeer::CSyncPeer receiver(listener.Accept());
    Require(receiver.Handle() >= 0, "loopback accept failed");
    const syncpeer::Bytes bytes(kFileBytes, 'b');
    const auto start = std::chrono::steady_clock::now();
    // Writing needs its own thread: 64 MiB is far more than socket buffers usually hold, so a
    // blocking send on the reading thread would wait for a reader that never comes.
    std::thread writer([&] { sender.SendBytes(bytes); });
    std::vector<uint8_t> buffer(1 << 20);
    size_t received = 0;
    while (received < kFileBytes)
    {
        const ssize_t n = ::recv(receiver.Handle(), buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        received += static_cast<size_t>(n);
    }
    // Join comes before the check, because an exception that destroys a joinable std::thread
    // terminates the program.
    writer.join();
    Require(received == kFileBytes, "loopback transfer cut short");
    return kFileBytes / SecondsSince(start);
}

double LoopbackBytesPerSecond()
{
    static const double perSecond = MeasureLoopbackBytesPerSecond();
    return perSecond;
}

// The counter is the result here. The time column covers whatever the call had to do, on a first
// call also building the fixture and running the 5000 queries.
void BM_DatabaseThreadSelect(benchmark::State& state)
{
    for (auto _ : state) state.counters["queries_per_s"] = DatabaseQueriesPerSecond();
}

void BM_PeerSelect(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    const bool encrypt = state.range(0) != 0;
    const double baseline = DatabaseQueriesPerSecond();
    uint32_t index = 1;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        const syncpeer::PeerFrame answer = fixture.Ask(5, kRequest | kWants, Statement(index++, "SELECT 1"), encrypt, 10000);
        benchmark::DoNotOptimize(answer.payload.data());
    }
    const double perSecond = static_cast<double>(state.iterations()) / SecondsSince(start);
    state.counters["queries_per_s"] = perSecond;
    // Above 1 the link is slower: a baseline of 20,000 against 5,000 per second gives 4.
    state.counters["db_thread_ratio"] = baseline / perSecond;
    state.SetLabel(encrypt ? "0x8000" : "plain");
}

void BM_LoopbackBytes(benchmark::State& state)
{
    for (auto _ : state)
    {
        const double perSecond = LoopbackBytesPerSecond();
        // Turns the cached rate back into the time of one transfer, because the loop itself may
        // only read a stored number: 64 MiB at 1024 MiB/s is reported as 62.5 ms.
        state.SetIterationTime(kFileBytes / perSecond);
        state.counters["MiB_per_s"] = perSecond / (1 << 20);
    }
}

void BM_PeerFile(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    const bool encrypt = state.range(0) != 0;
    const double baseline = LoopbackBytesPerSecond();
    uint32_t index = 1;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const syncpeer::PeerFrame answer =
            fixture.Ask(8, kRequest, syncpeer::CPeerPayload().U32(index++).Text("bench.bin"), encrypt, kFileWaitMs);
        const double seconds = SecondsSince(start);
        syncpeer::CPeerReader reader(answer.payload);
        reader.U32();
        // The number before the block is skipped unchecked; ok is tested last, after both reads.
        Require(reader.Block().size() == kFileBytes && reader.ok, "file answer of the wrong size");
        state.SetIterationTime(seconds);
        state.counters["MiB_per_s"] = kFileBytes / seconds / (1 << 20);
        // Loopback rate divided by link rate: 2048 MiB/s beside 64 MiB in 0.125 s, which is 512
        // MiB/s, gives 4.
        state.counters["loopback_ratio"] = baseline * seconds / kFileBytes;
    }
    state.SetLabel(encrypt ? "0x8000" : "plain");
}

}  // namespace

BENCHMARK(BM_DatabaseThreadSelect)->Iterations(1)->Unit(benchmark::kMillisecond);
// Arg 0 is plain and 1 enciphered. Real time is used because much of the work happens on other
// threads, which the CPU time of the calling thread leaves out.
BENCHMARK(BM_PeerSelect)->Arg(0)->Arg(1)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoopbackBytes)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// Manual time takes the seconds given to SetIterationTime; the file is transferred once for each
// kind.
BENCHMARK(BM_PeerFile)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
