#pragma once
// Gives the heap's free pages back to the system every so often, on a thread of its own ("heap
// trim"), whatever the server runs: glibc keeps freed space between live blocks (after a caller's
// long texts, or thousands of session threads) for later allocations, counted against the server
// until then. A trim of a large heap takes up to a second, too long for any thread that serves.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CHeapTrim
{
public:
    static constexpr std::chrono::seconds kEvery{20};

    // `trim` runs every `every` until the object ends; malloc_trim(0) when empty.
    explicit CHeapTrim(std::chrono::milliseconds every = kEvery, std::function<void()> trim = {});
    // Ends the thread without waiting out its interval.
    ~CHeapTrim();
    CHeapTrim(const CHeapTrim&) = delete;
    CHeapTrim& operator=(const CHeapTrim&) = delete;

private:
    void Run();

    const std::chrono::milliseconds m_every;
    const std::function<void()> m_trim;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};
