/*
 * Checks the life of a CThread through small subclasses: starting, serving messages, stopping from
 * outside or from within, and reporting its end. WorkThread uses the message queue, while
 * LoopThread and CarelessThread supply their own ThreadFunction, so both ways of running a thread
 * are covered. Handlers and hooks run on the worker thread and leave their results in atomics that
 * the test thread reads. Notifications go to a separate watcher queue, which a test drains after
 * waiting for the exit. The subclasses stop the thread in their destructors, so a failed assertion
 * leaves no thread running behind the test.
 */
#include "Thread.h"

#include "NoDescriptorsLeft.h"
#include "testing/TestTime.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <future>
#include <latch>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

constexpr UINT MSG_DOUBLE = WM_USER + 1;     // returns wParam * 2, one handler at a time
constexpr UINT MSG_STOP_SELF = WM_USER + 2;  // stops the thread from its own handler
constexpr UINT MSG_CALL_PEER = WM_USER + 3;  // sends MSG_DOUBLE to the peer thread
constexpr UINT MSG_THREAD_ID = WM_USER + 4;

// A queue-driven thread whose handlers record what the tests need to see. The pointers must be set
// before a message that uses them is sent, and what they point to must outlive the handler.
class WorkThread : public CThread
{
public:
    // The running thread calls overrides and touches members of this class, so it has to end
    // before they are destroyed. Leaving this to the base destructor would be too late.
    ~WorkThread() override { Stop(); }

    WorkThread* peer = nullptr;
    std::latch* bothCalling = nullptr;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::atomic<int> timerTicks{0};
    std::atomic<bool> startHook{false}, stopHook{false};

protected:
    void OnThreadStart() override { startHook = true; }
    void OnThreadStop() override { stopHook = true; }
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message)
        {
        case MSG_DOUBLE:
        {
            // The count passes 1 only if a second handler enters before the first has left. The
            // yield in between gives such an overlap a chance to happen, and the flag stays set
            // once it has.
            if (++inside > 1) overlapped = true;
            std::this_thread::yield();
            --inside;
            return static_cast<LRESULT>(wParam) * 2;
        }
        case MSG_STOP_SELF:
            // On a thread with a queue, Stop is expected to return to its caller, so the sender
            // still receives the 7.
            Stop(static_cast<int>(wParam));
            return 7;
        case MSG_CALL_PEER:
        {
            // Holds each handler until the other thread is inside its own. Both threads are then
            // busy when they send to each other, and the sends can finish only if a thread waiting
            // for its answer still serves incoming sends.
            bothCalling->arrive_and_wait();
            // An unanswered send becomes -1, which the expected 6 and 8 cannot be mistaken for.
            return peer->SendMessage(MSG_DOUBLE, wParam, 0).value_or(-1);
        }
        case MSG_THREAD_ID: return gettid();
        case WM_TIMER:
            // WM_TIMER carries the timer's id in wParam. Killing the timer on the third tick lets
            // the test expect exactly 3 rather than at least 3.
            if (++timerTicks == 3) GetWindow()->KillTimer(wParam);
            return 0;
        }
        return CThread::WndProc(message, wParam, lParam);
    }
};

TEST(Thread, StartReturnsWithALiveQueueAndStopEndsIt)
{
    WorkThread thread;
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.GetExitCode(false, 0), 0) << "never started";
    EXPECT_FALSE(thread.PostMessage(MSG_DOUBLE, 1, 0)) << "no queue before the start";
    EXPECT_EQ(thread.SendMessage(MSG_DOUBLE, 1, 0), std::nullopt);

    thread.Start(true);
    ASSERT_TRUE(thread.GetWindow() && thread.GetWindow()->IsOpen());
    EXPECT_TRUE(thread.IsRunning());
    // The answer 21 * 2 = 42 shows that the loop is serving the queue, which makes the check of
    // the start hook below free of a race.
    EXPECT_EQ(thread.SendMessage(MSG_DOUBLE, 21, 0), 42);
    EXPECT_TRUE(thread.startHook) << "the loop runs after the start hook";
    EXPECT_EQ(thread.SendMessage(MSG_THREAD_ID, 0, 0), thread.GetThreadId());
    EXPECT_EQ(thread.GetExitCode(false, 0), STILL_ACTIVE);

    thread.Stop(3);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(thread.stopHook);
    // The 3 given to Stop is not the exit code here: the loop returns by itself and its own value
    // counts.
    EXPECT_EQ(thread.GetExitCode(false, 0), 0) << "the default loop returns 0";
    EXPECT_EQ(thread.SendMessage(MSG_DOUBLE, 1, 0), std::nullopt) << "a stopped thread answers no Send";
    EXPECT_FALSE(thread.PostMessage(MSG_DOUBLE, 1, 0));
    thread.Stop(3);  // a second stop does nothing

    thread.Start(true);  // and it can run again
    EXPECT_EQ(thread.SendMessage(MSG_DOUBLE, 5, 0), 10);
}

TEST(Thread, SendsFromFourThreadsAreServedOneAtATimeWithTheirOwnResults)
{
    WorkThread thread;
    thread.Start(true);
    std::vector<std::future<bool>> senders;
    for (int s = 0; s < 4; ++s)
        senders.push_back(std::async(std::launch::async, [&thread, s] {
            for (WPARAM i = 0; i < 300; ++i)
            {
                // Gives the senders separate ranges, as i stays below 300: sender 2 at i = 5 sends
                // 200005 and expects 400010. An answer handed to the wrong sender would therefore
                // not match.
                const WPARAM value = static_cast<WPARAM>(s) * 100000 + i;
                if (thread.SendMessage(MSG_DOUBLE, value, 0) != static_cast<LRESULT>(value * 2)) return false;
            }
            return true;
        }));
    for (auto& sender : senders) EXPECT_TRUE(sender.get());
    EXPECT_FALSE(thread.overlapped);
}

TEST(Thread, TwoThreadsSendingToEachOtherBothComplete)
{
    WorkThread a, b;
    std::latch bothCalling(2);
    a.peer = &b;
    b.peer = &a;
    a.bothCalling = b.bothCalling = &bothCalling;
    a.Start(true);
    b.Start(true);
    // Each send blocks until it is answered, so both need a thread of their own. Sent one after
    // the other from here, the first would wait at the latch for good.
    auto fromA = std::async(std::launch::async, [&] { return a.SendMessage(MSG_CALL_PEER, 3, 0); });
    auto fromB = std::async(std::launch::async, [&] { return b.SendMessage(MSG_CALL_PEER, 4, 0); });
    EXPECT_EQ(fromA.get(), 6);
    EXPECT_EQ(fromB.get(), 8);
}

TEST(Thread, StopFromItsOwnHandlerEndsAfterTheHandlerAndNotifies)
{
    auto watcher = CMessageQueue::Create([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    ASSERT_TRUE(watcher);
    WorkThread thread;
    thread.SetNotifyWindow(watcher, WM_USER + 50);
    thread.Start(true);
    EXPECT_EQ(thread.SendMessage(MSG_STOP_SELF, 9, 0), 7) << "the handler returns normally";
    EXPECT_EQ(thread.WaitForExit(INFINITE), 0);
    EXPECT_FALSE(thread.IsRunning());

    MSG msg;
    // PeekMessage does not wait for a message. Both notifications must already be in the queue
    // when WaitForExit returns, the start before the end.
    ASSERT_TRUE(watcher->PeekMessage(msg));
    EXPECT_EQ(msg.message, WM_USER + 50);
    EXPECT_EQ(msg.wParam, THREAD_NOTIFY_STARTED);
    // The notification identifies its sender by the CThread address, so the pointer is converted
    // to the base class before it becomes a number.
    EXPECT_EQ(msg.lParam, reinterpret_cast<LPARAM>(static_cast<CThread*>(&thread)));
    ASSERT_TRUE(watcher->PeekMessage(msg));
    EXPECT_EQ(msg.wParam, THREAD_NOTIFY_ENDED);
    watcher->Close();
}

TEST(Thread, TimerMessagesReachTheWindowProcedure)
{
    WorkThread thread;
    thread.Start(true);
    ASSERT_TRUE(thread.GetWindow()->SetTimer(1000, 2));
    // The deadline turns a timer that does not fire into a failed check instead of an endless
    // wait.
    const auto end = std::chrono::steady_clock::now() + WaitBound(std::chrono::seconds(1));
    while (thread.timerTicks < 3 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(thread.timerTicks, 3);
}

// Threads without a queue: one that ends on its stop event, one that watches the stop flag, one
// that throws, one that never finishes its set-up.
class LoopThread : public CThread
{
public:
    enum Kind { OnEvent, OnFlag, Throws, NoSetup, Lingers };
    // Only OnEvent passes true to CThread, as its loop depends on a stop cutting its Sleep short.
    LoopThread(Kind kind) : CThread(kind == OnEvent), m_kind(kind) {}
    ~LoopThread() override
    {
        // A Lingers thread waits on this event and looks at no stop request, so it must be
        // released before Stop waits for it. For the other kinds the call changes nothing.
        release.Set();
        Stop();
    }
    CEvent release{true};

protected:
    int ThreadFunction() override
    {
        // Leaves without SignalStarted, so a Start(true) has to be woken by the end of the thread
        // instead.
        if (m_kind == NoSetup) return 11;
        SignalStarted();
        switch (m_kind)
        {
        case OnEvent:
            // Sleep returns true after a full interval and false once the thread is to stop, which
            // ends the loop.
            while (Sleep(1000)) {}
            return 12;
        case OnFlag:
            while (!IsStopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 13;
        // The exception leaves the thread function. The test expects CThread to catch it and
        // report -1.
        case Throws: throw std::runtime_error("failed");
        default: release.Wait(INFINITE); return 14;
        }
    }

private:
    Kind m_kind;
};

TEST(Thread, ThreadsWithoutAQueueStopByEventOrFlagAndReportTheirEnd)
{
    struct Case { LoopThread::Kind kind; int exitCode; } cases[] = {
        {LoopThread::OnEvent, 12}, {LoopThread::OnFlag, 13}, {LoopThread::Throws, -1}, {LoopThread::NoSetup, 11},
    };
    for (const auto& c : cases)
    {
        LoopThread thread(c.kind);
        thread.Start(true);  // returns even when the set-up is never finished
        EXPECT_FALSE(thread.GetWindow());
        EXPECT_FALSE(thread.PostMessage(WM_USER, 0, 0));
        // Fetched before the stop, so the exit code is read from this handle whatever Stop does
        // with the thread's own.
        const auto handle = thread.GetHandle();
        thread.Stop(0);
        EXPECT_FALSE(thread.IsRunning()) << c.kind;
        ASSERT_TRUE(handle);
        EXPECT_EQ(handle->GetExitCode(), c.exitCode) << c.kind;
    }
}

// A thread whose queue cannot be made.
class NoQueueThread : public CThread
{
public:
    ~NoQueueThread() override { Stop(); }

protected:
    // Stands for a failed set-up: without a queue no message could reach the loop to end it, so
    // the thread has to give up by itself with -1.
    bool InitThreadWindow() override { return false; }
};

TEST(Thread, NeitherStartNorStopHangWhenTheQueueCannotBeMadeOrTheThreadIsStillStarting)
{
    NoQueueThread broken;
    broken.Start(true);
    EXPECT_EQ(broken.WaitForExit(INFINITE), -1) << "it ends instead of looping unreachable";
    broken.Stop(0);
    EXPECT_FALSE(broken.IsRunning());

    for (int i = 0; i < 20; ++i)
    {
        WorkThread starting;
        // Does not wait for the set-up, so the stop can land before, during or after the making of
        // the queue. The 20 rounds give these orders a chance to occur.
        starting.Start(false);
        starting.Stop(0);  // may come before the thread's queue exists
        EXPECT_FALSE(starting.IsRunning());
        EXPECT_NE(starting.GetExitCode(false, 0), STILL_ACTIVE);
    }
}

// The notifications a watcher queue has received, as their wParams.
std::vector<WPARAM> Notifications(CMessageQueue& watcher)
{
    std::vector<WPARAM> seen;
    // PeekMessage takes the messages out, so a later call returns just what has arrived since. The
    // rounds below rely on that.
    for (MSG msg; watcher.PeekMessage(msg);) seen.push_back(msg.wParam);
    return seen;
}

TEST(Thread, TheStartIsNotifiedOnlyForAThreadThatGotThroughItsSetUpAndAlwaysBeforeItsEnd)
{
    auto watcher = CMessageQueue::Create([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    ASSERT_TRUE(watcher);
    {
        LoopThread neverSetUp(LoopThread::NoSetup);
        neverSetUp.SetNotifyWindow(watcher, WM_USER + 50);
        neverSetUp.Start(true);
        EXPECT_EQ(neverSetUp.WaitForExit(INFINITE), 11);
        EXPECT_EQ(Notifications(*watcher), std::vector<WPARAM>{THREAD_NOTIFY_ENDED});
    }
    // The thread throws straight after SignalStarted, so its end follows its start closely.
    // Repeating this gives a swapped or lost notification more chances to show.
    for (int round = 0; round < 50; ++round)
    {
        LoopThread quick(LoopThread::Throws);  // ends right after its set-up
        quick.SetNotifyWindow(watcher, WM_USER + 50);
        quick.Start(true);
        quick.WaitForExit(INFINITE);
        ASSERT_EQ(Notifications(*watcher), (std::vector<WPARAM>{THREAD_NOTIFY_STARTED, THREAD_NOTIFY_ENDED}))
            << "round " << round;
    }
    watcher->Close();
}

TEST(Thread, AStartWhileTheThreadRunsLeavesItRunning)
{
    WorkThread thread;
    thread.Start(true);
    const pid_t first = thread.GetThreadId();
    // The id is compared twice, once as the object reports it and once as the serving thread
    // answers it, so a second thread taking over the queue would show.
    thread.Start(true);
    EXPECT_EQ(thread.GetThreadId(), first);
    EXPECT_EQ(thread.SendMessage(MSG_THREAD_ID, 0, 0), first);
    thread.Stop(0);
    thread.Start(true);
    EXPECT_NE(thread.GetThreadId(), first) << "an ended thread starts again";
}

// Stops itself without a queue inside a catch-all, or leaves its queue open when it returns.
class CarelessThread : public CThread
{
public:
    enum Kind { SwallowsItsStop, LeavesItsQueueOpen };
    explicit CarelessThread(Kind kind) : m_kind(kind) {}
    ~CarelessThread() override { Stop(); }
    std::atomic<int> exitHooks{0};

protected:
    int ThreadFunction() override
    {
        // The queue is opened but no loop is run, so the thread function returns 5 with nobody
        // left to take messages.
        if (m_kind == LeavesItsQueueOpen) return InitThreadWindow() ? 5 : -1;
        SignalStarted();
        try
        {
            Stop(7);
        }
        catch (...)
        {
        }
        // Reached only if control gets past the catch-all. The test expects 7, so the code given
        // to Stop must win over either of these values.
        return IsStopRequested() ? 3 : 4;
    }
    void OnThreadExit() override { ++exitHooks; }

private:
    Kind m_kind;
};

TEST(Thread, AStopOnTheThreadItselfWithoutAQueueEndsItWithItsCodeOnce)
{
    auto watcher = CMessageQueue::Create([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    ASSERT_TRUE(watcher);
    CarelessThread thread(CarelessThread::SwallowsItsStop);
    thread.SetNotifyWindow(watcher, WM_USER + 50);
    thread.Start(true);
    EXPECT_EQ(thread.WaitForExit(INFINITE), 7);
    EXPECT_FALSE(thread.IsRunning());
    // A thread that ends by stopping itself this way does not run its exit hook.
    EXPECT_EQ(thread.exitHooks, 0);
    EXPECT_EQ(Notifications(*watcher), (std::vector<WPARAM>{THREAD_NOTIFY_STARTED, THREAD_NOTIFY_ENDED}));
    watcher->Close();
}

TEST(Thread, AQueueLeftOpenByTheThreadFunctionIsClosedWhenItReturns)
{
    CarelessThread thread(CarelessThread::LeavesItsQueueOpen);
    thread.Start(true);
    EXPECT_EQ(thread.WaitForExit(INFINITE), 5);
    ASSERT_FALSE(thread.PostMessage(WM_USER, 0, 0)) << "nobody would ever take it";
    // The send has to fail at once. Waiting for an answer would block the test, as the thread is
    // gone.
    EXPECT_EQ(thread.SendMessage(WM_USER, 0, 0), std::nullopt);
}

TEST(Thread, AThreadWhoseEventsCannotBeMadeDoesNotStart)
{
    auto watcher = CMessageQueue::Create([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    ASSERT_TRUE(watcher);
    // A first object of the type warms the sanitizer's type checks, which need descriptors.
    LoopThread(LoopThread::OnEvent).Stop(0);
    // The optional lets the object be built while no descriptor is free and still be used after
    // descriptors are available again, so its construction is the one step that fails.
    std::optional<LoopThread> thread;
    {
        NoDescriptorsLeft exhausted;
        thread.emplace(LoopThread::OnEvent);
    }
    thread->SetNotifyWindow(watcher, WM_USER + 50);
    thread->Start(true);
    EXPECT_FALSE(thread->GetHandle());
    EXPECT_FALSE(thread->IsRunning());
    // The exit code carries the errno of the failure, and the watcher hears of an end without a
    // start.
    EXPECT_EQ(thread->GetExitCode(false, 0), EMFILE);
    EXPECT_EQ(Notifications(*watcher), std::vector<WPARAM>{THREAD_NOTIFY_ENDED});
    thread->Stop(0);
    watcher->Close();
}

TEST(Thread, WaitForExitGivesUpWithStillActive)
{
    LoopThread thread(LoopThread::Lingers);
    thread.Start(true);
    const auto start = std::chrono::steady_clock::now();
    // Lingers waits for the release event, so the 50 ms must run out in full. Giving up does not
    // harm the thread: a later wait still gets its 14.
    EXPECT_EQ(thread.WaitForExit(50), STILL_ACTIVE);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    thread.release.Set();
    EXPECT_EQ(thread.WaitForExit(INFINITE), 14);
}

TEST(Thread, WaitForObjectsReportsHandleStopEventAndMessages)
{
    LoopThread thread(LoopThread::OnEvent);
    CEvent event(true);
    const WaitHandle handles[] = {event.GetHandle()};
    WaitHandle signalled;
    // A timeout of 0 polls, and the thread need not have been started for its object to wait on
    // handles.
    EXPECT_EQ(thread.WaitForObjects(handles, 0, &signalled), WAIT_TIMEOUT);
    event.Set();
    EXPECT_EQ(thread.WaitForObjects(handles, 0, &signalled), WAIT_OBJECT_0);
    EXPECT_EQ(signalled.fd, event.GetHandle().fd);
    // With this event cleared, the last wait can be answered by the stop event alone, which stays
    // set after the stop.
    event.Reset();
    thread.Start(true);
    thread.Stop(0);  // sets the stop event of a thread without a queue
    EXPECT_EQ(thread.WaitForObjects(handles, 0, &signalled), WAIT_THREAD_STOP);
}

TEST(Thread, RunInCallingThreadReturnsTheExitCode)
{
    LoopThread thread(LoopThread::NoSetup);
    // No new thread is made, so the object's thread id becomes the caller's own.
    EXPECT_EQ(thread.RunInCallingThread(), 11);
    EXPECT_EQ(thread.GetThreadId(), gettid());
    EXPECT_TRUE(thread.DetachHandle());
    EXPECT_FALSE(thread.GetHandle());
}

}  // namespace
