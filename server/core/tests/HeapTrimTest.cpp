/*
 * Checks that CHeapTrim calls its function repeatedly and that destroying it does not wait for the
 * interval to pass.
 */
#include "HeapTrim.h"

#include "testing/TestTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace std::chrono_literals;

TEST(HeapTrim, TrimsAgainAndAgainUntilItEndsWithoutWaitingOutItsInterval)
{
    std::mutex mutex;
    std::condition_variable trimmed;
    int trims = 0;
    {
        CHeapTrim trim(10ms, [&] {
            std::lock_guard lock(mutex);
            ++trims;
            trimmed.notify_all();
        });
        // Declared after the trimmer, so it is released before the trimmer is destroyed; a last
        // call can still take the mutex.
        std::unique_lock lock(mutex);
        EXPECT_TRUE(trimmed.wait_for(lock, WaitBound(30s), [&] { return trims >= 3; }));
    }
    const int ended = trims;
    const auto start = std::chrono::steady_clock::now();
    {
        // Destroyed at once, an hour before its first trim is due, so the count must not change.
        CHeapTrim idle(1h, [&] { ++trims; });
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, WaitBound(30s));
    EXPECT_EQ(trims, ended);
}
