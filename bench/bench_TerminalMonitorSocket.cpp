// Messages through a keyed TerminalMonitorSocket pair on a socketpair (send plus receive, the
// envelope built and opened in place), beside the same wire bytes written and read unframed on a
// socketpair in the same run: keyed_per_s / unframed_per_s is what the framing and cipher cost.
#include "TerminalMonitorSocket.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const uint8_t kKey[16] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};

void MakePair(int fds[2])
{
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("socketpair failed");
}

void BM_KeyedSocketVsUnframed(benchmark::State& state)
{
    const int payload = static_cast<int>(state.range(0));
    int framed[2];
    MakePair(framed);
    TerminalMonitorSocket sender(framed[0]);
    TerminalMonitorSocket receiver(framed[1]);
    // Both ends need the same key before the first message, or the receiver could not open what
    // the sender enciphered.
    sender.SetKey(kKey, sizeof kKey);
    receiver.SetKey(kKey, sizeof kKey);
    TerminalMonitorMsg outgoing;
    TerminalMonitorMsg incoming;
    const std::vector<uint8_t> body(static_cast<size_t>(payload), 0x5a);

    int raw[2];
    MakePair(raw);
    // 8 bytes, then the payload plus 8 more rounded up to a multiple of 8: a payload of 100 gives
    // 8 + 112 = 120, and an empty one 8 + 8 = 16.
    const size_t wireBytes = 8 + (static_cast<size_t>(payload) + 8 + 7) / 8 * 8;
    std::vector<uint8_t> wire(wireBytes, 0x5a);
    std::vector<uint8_t> back(wireBytes);

    Clock::duration keyedTime{};
    Clock::duration rawTime{};
    for (auto _ : state)
    {
        const auto start = Clock::now();
        outgoing.SetHeader(7, 1, static_cast<uint32_t>(payload));
        outgoing.PutBytes(body.data(), 0, payload);
        // Sending and then receiving on one thread works because the messages, about 4 KB at the
        // largest, fit in the socket buffer.
        if (sender.Send(outgoing) != 1 || receiver.Receive(incoming) != 1) state.SkipWithError("keyed exchange failed");
        const auto middle = Clock::now();
        if (write(raw[0], wire.data(), wireBytes) != static_cast<ssize_t>(wireBytes)) state.SkipWithError("write failed");
        // A stream socket may hand over fewer bytes than asked for, so reading goes on until the
        // whole message is back.
        for (size_t got = 0; got < wireBytes;)
        {
            const ssize_t n = read(raw[1], back.data() + got, wireBytes - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        // The shared time point in the middle splits the iteration in two without a gap, so both
        // exchanges run under the same machine load.
        rawTime += Clock::now() - middle;
        keyedTime += middle - start;
        benchmark::DoNotOptimize(incoming.GetPayload());
    }
    close(raw[0]);
    close(raw[1]);
    const double keyedPerSecond = static_cast<double>(state.iterations()) / std::chrono::duration<double>(keyedTime).count();
    const double rawPerSecond = static_cast<double>(state.iterations()) / std::chrono::duration<double>(rawTime).count();
    state.counters["keyed_per_s"] = keyedPerSecond;
    state.counters["unframed_per_s"] = rawPerSecond;
    // Both rates use the same iteration count, so this equals rawTime / keyedTime: 0.25 means the
    // keyed exchange took four times as long.
    state.counters["ratio"] = keyedPerSecond / rawPerSecond;
}
BENCHMARK(BM_KeyedSocketVsUnframed)->Arg(0)->Arg(100)->Arg(4000);

}  // namespace

BENCHMARK_MAIN();
