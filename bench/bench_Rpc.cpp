// Version round trips through the client library, TLS and loopback to the real server object,
// beside a bare TCP loopback ping-pong of the same bytes (the floor); "vs_floor" is the ratio of
// the two times per round trip.
#include "Brevane.h"
#include "BrevaneSecurity.h"
#include "IdentityProvider.h"
#include "platform/UniqueFd.h"
#include "testing/RpcTestServer.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

namespace {

// A gRPC message is its 5-byte frame header and the body: an empty request, a VersionReply.
size_t RequestBytes() { return 5; }
size_t ReplyBytes()
{
    brevane::VersionReply reply;
    reply.set_version(13);
    return 5 + reply.ByteSizeLong();
}

bool ReadFull(int fd, char* data, size_t size)
{
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::read(fd, data + done, size - done);
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Answers every request of RequestBytes() with ReplyBytes() until the client closes.
class CPingPong
{
public:
    CPingPong()
    {
        CUniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ::bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(listener.Get(), 1);
        ::getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &length);
        m_client.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        ::connect(m_client.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address));
        CUniqueFd peer(::accept(listener.Get(), nullptr, nullptr));
        const int on = 1;
        setsockopt(m_client.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        setsockopt(peer.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        m_echo = std::thread([fd = std::move(peer)] {
            std::string request(RequestBytes(), 'q'), reply(ReplyBytes(), 'r');
            while (ReadFull(fd.Get(), request.data(), request.size()))
                if (::write(fd.Get(), reply.data(), reply.size()) != ssize_t(reply.size())) return;
        });
    }
    ~CPingPong()
    {
        ::shutdown(m_client.Get(), SHUT_RDWR);
        m_echo.join();
    }
    void RoundTrip()
    {
        std::string request(RequestBytes(), 'q'), reply(ReplyBytes(), ' ');
        if (::write(m_client.Get(), request.data(), request.size()) != ssize_t(request.size()) ||
            !ReadFull(m_client.Get(), reply.data(), reply.size()))
            throw std::runtime_error("ping-pong lost");
    }

private:
    CUniqueFd m_client;
    std::thread m_echo;
};

double SecondsPerPingPong()
{
    CPingPong pingPong;
    constexpr int kRounds = 5000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) pingPong.RoundTrip();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRounds;
}

void BM_TcpPingPong(benchmark::State& state)
{
    CPingPong pingPong;
    for (auto _ : state) pingPong.RoundTrip();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TcpPingPong)->UseRealTime();

void BM_RpcVersion(benchmark::State& state)
{
    CNssIdentityProvider provider;
    CBrevaneSecurity security(provider);
    std::atomic<bool> starting{false};
    CBrevane brevane(starting, security);
    brevane.FinalConstruct();
    CRpcTestServer server(brevane, brevane.GetEventSinks());
    auto client = server.LogOn("nobody", kNobodyPassword);
    const double floor = SecondsPerPingPong();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        int32_t version = 0;
        if (client->Version(version) != S_OK || version != 13) state.SkipWithError("Version failed");
    }
    const double each =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
    state.SetItemsProcessed(state.iterations());
    state.counters["vs_floor"] = each / floor;
}
BENCHMARK(BM_RpcVersion)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
