// Round trips of a Send to another thread's queue, beside the bare ping-pong of a mutex and a
// condition variable between two threads: what the queue costs over the least a handoff needs.
#include "Thread.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

class EchoThread : public CThread
{
public:
    ~EchoThread() override { Stop(); }

protected:
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_USER + 1) return static_cast<LRESULT>(wParam) + 1;
        return CThread::WndProc(message, wParam, lParam);
    }
};

void BM_ThreadSend(benchmark::State& state)
{
    EchoThread thread;
    thread.Start(true);
    WPARAM value = 0;
    for (auto _ : state)
    {
        const auto result = thread.SendMessage(WM_USER + 1, value, 0);
        benchmark::DoNotOptimize(result);
        ++value;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ThreadSend)->UseRealTime();

void BM_MutexCondvarPingPong(benchmark::State& state)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool request = false, reply = false, done = false;
    long value = 0, answer = 0;
    std::thread echo([&] {
        std::unique_lock lock(mutex);
        for (;;)
        {
            changed.wait(lock, [&] { return request || done; });
            if (done) return;
            request = false;
            answer = value + 1;
            reply = true;
            changed.notify_all();
        }
    });
    for (auto _ : state)
    {
        std::unique_lock lock(mutex);
        ++value;
        request = true;
        changed.notify_all();
        changed.wait(lock, [&] { return reply; });
        reply = false;
        benchmark::DoNotOptimize(answer);
    }
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    changed.notify_all();
    echo.join();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MutexCondvarPingPong)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
