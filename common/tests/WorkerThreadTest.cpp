/*
 * Runs real threads through CWorkerThread to check the handshake between Start, Stop and the
 * thread function. A function receives its thread object, finds its data through GetData(), may
 * report readiness with SignalStarted(), and its return value becomes the exit code. The data
 * objects are declared before the threads that use them, so they outlive them when a test ends.
 */
#include "WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Atomic because the worker writes these while the test reads them.
struct Work
{
    std::atomic<bool> setUp{false};
    std::atomic<int> loops{0};
};

// The flag is set before the signal, so it must be visible once Start returns. Sleep gives false
// when a stop is requested, which ends the loop long before the 1000 ms are over.
int SignalsThenRunsUntilStopped(CWorkerThread& thread)
{
    auto* work = static_cast<Work*>(thread.GetData());
    work->setUp = true;
    thread.SignalStarted();
    while (thread.Sleep(1000)) ++work->loops;
    return 5;
}

int NeverSignals(CWorkerThread& thread)
{
    while (thread.Sleep(1)) static_cast<Work*>(thread.GetData())->loops++;
    return 6;
}

TEST(WorkerThread, StartReturnsOnceTheFunctionSignalsAndStopEndsIt)
{
    Work work;
    int owner = 0;
    CWorkerThread thread(SignalsThenRunsUntilStopped, &work, &owner);
    EXPECT_EQ(thread.GetExitCode(false), 0) << "no thread yet";
    // The handle can be waited on before Start and then counts as not yet ended.
    EXPECT_EQ(WaitForSingleObject(thread.GetHandle(), 0), WAIT_TIMEOUT);
    EXPECT_EQ(thread.Start(false), WAIT_OBJECT_0);
    EXPECT_TRUE(work.setUp);
    EXPECT_EQ(thread.GetOwner(), &owner);
    EXPECT_EQ(thread.GetExitCode(false), STILL_ACTIVE);
    EXPECT_EQ(thread.Stop(), 5);
    EXPECT_EQ(WaitForSingleObject(thread.GetHandle(), 0), WAIT_OBJECT_0);
}

// After its stop the function cleans up until told it is done, or for cleanUpMs.
struct CleanUp
{
    CEvent done{true};
    int cleanUpMs = INFINITE;
};

int CleansUpAfterItsStop(CWorkerThread& thread)
{
    auto* cleanUp = static_cast<CleanUp*>(thread.GetData());
    thread.SignalStarted();
    WaitForSingleObject(thread.GetStopHandle(), INFINITE);
    cleanUp->done.Wait(cleanUp->cleanUpMs);
    return 9;
}

TEST(WorkerThread, StopReturnsOnceTheThreadHasEndedOrSaysItHasNot)
{
    CleanUp held;
    CWorkerThread thread(CleansUpAfterItsStop, &held, nullptr);
    ASSERT_EQ(thread.Start(false), WAIT_OBJECT_0);
    // A wait of 0 still requests the stop but returns at once, while the function is held by the
    // done event.
    EXPECT_EQ(thread.Stop(0), STILL_ACTIVE) << "still cleaning up";
    EXPECT_EQ(thread.GetExitCode(false), STILL_ACTIVE);
    held.done.Set();
    EXPECT_EQ(thread.Stop(), 9);
    EXPECT_EQ(WaitForSingleObject(thread.GetHandle(), 0), WAIT_OBJECT_0);

    // A clean-up longer than a second is waited for all the same.
    CleanUp slow;
    // Stop without an argument must outlast these 1500 ms to return 9.
    slow.cleanUpMs = 1500;
    CWorkerThread slowThread(CleansUpAfterItsStop, &slow, nullptr);
    ASSERT_EQ(slowThread.Start(false), WAIT_OBJECT_0);
    EXPECT_EQ(slowThread.Stop(), 9);
    EXPECT_EQ(WaitForSingleObject(slowThread.GetHandle(), 0), WAIT_OBJECT_0);
}

TEST(WorkerThread, StartDoesNotHangOnAFunctionThatNeverSignals)
{
    Work work;
    CWorkerThread ends([](CWorkerThread&) { return 7; }, &work, nullptr);
    EXPECT_EQ(ends.Start(false), WAIT_OBJECT_0) << "ended without signalling";
    EXPECT_EQ(ends.GetExitCode(true), 7);

    CWorkerThread waited([](CWorkerThread&) { return 8; }, &work, nullptr);
    // With true, Start waits for the function's end, so the exit code is there without further
    // waiting.
    EXPECT_EQ(waited.Start(true), WAIT_OBJECT_0);
    EXPECT_EQ(waited.GetExitCode(false), 8);

    auto silent = std::make_unique<CWorkerThread>(NeverSignals, &work, nullptr);
    EXPECT_EQ(silent->Start(false, 20), WAIT_TIMEOUT);
    EXPECT_EQ(silent->GetExitCode(false), STILL_ACTIVE);
    silent.reset();  // stops and waits: the function reads the object until its last step
    // Sampled after destruction: a thread still looping in 1 ms steps would raise the count during
    // the pause.
    const int loops = work.loops;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(work.loops, loops) << "nothing runs after destruction";
}

}  // namespace
