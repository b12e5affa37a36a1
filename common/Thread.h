#pragma once
// Base of the long-lived threads: one operating-system thread per object which, by default, owns a
// message queue (its "window") and runs a message loop on it. Other threads Post to it or Send to
// it and wait for the result. Derived classes override WndProc for their messages and, where they
// need another loop, ThreadFunction. A derived class whose thread uses its own members must Stop
// the thread in its own destructor.
#include "SynchronizedObject.h"
#include "ThreadHandle.h"
#include "platform/Event.h"
#include "platform/MessageQueue.h"

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

// wParam of the start and end notifications.
constexpr WPARAM THREAD_NOTIFY_STARTED = 1;
constexpr WPARAM THREAD_NOTIFY_ENDED = 2;
// Results of CThread::WaitForObjects besides 0, WAIT_TIMEOUT and WAIT_FAILED.
constexpr int WAIT_THREAD_MESSAGE = 0x10000001;
constexpr int WAIT_THREAD_STOP = 0x10000002;

class CThread
{
public:
    using ThreadEntry = int (*)(CThread* thread);

    explicit CThread(bool withStopEvent = false);
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // With waiting, returns once the thread's queue exists (or the thread has ended without one).
    // Does nothing while the previous thread still runs. A thread whose events could not be made
    // does not start: its exit code is the system's error and the end is notified.
    void Start(bool waitForWindow = true);
    void StartThread(ThreadEntry entry, bool waitForWindow);
    // The calling thread becomes the object's thread and runs ThreadProc; returns its exit code.
    int RunInCallingThread();
    // Asks the thread to end and, from another thread, waits for it. From the thread itself it
    // returns at once; without a queue the thread then counts as ended with exitCode, and its
    // function is expected to return when it sees the request.
    void Stop(int exitCode = 0);
    int WaitForExit(int timeoutMs) { return GetExitCode(true, timeoutMs); }
    // STILL_ACTIVE while the thread runs; waits in slices when asked (INFINITE waits without limit).
    int GetExitCode(bool wait, int timeoutMs);
    // A thread cannot be killed safely: marks the object stopped, asks the thread to end, and
    // leaves it to end by itself.
    void Terminate(int exitCode);
    bool IsRunning();
    bool IsStopRequested();

    std::shared_ptr<CThreadHandle> GetHandle();
    pid_t GetThreadId();
    std::shared_ptr<CThreadHandle> DetachHandle();
    std::shared_ptr<CMessageQueue> GetWindow();

    // False when the stop event fired (or the wait failed); true after the full time.
    bool Sleep(int milliseconds);
    // Waits for one of the handles, the stop event and, on the object's own thread with a queue,
    // posted input: 0 with the handle in *signalled, WAIT_THREAD_MESSAGE, WAIT_THREAD_STOP,
    // WAIT_TIMEOUT or WAIT_FAILED.
    int WaitForObjects(std::span<const WaitHandle> handles, int timeoutMs, WaitHandle* signalled);

    void SetNotifyWindow(std::weak_ptr<CMessageQueue> window, UINT message);
    void SetNotifyThread(pid_t threadId, UINT message);
    void Notify(WPARAM wParam);

    // False, or no result, when the thread has no open queue.
    bool PostMessage(UINT message, WPARAM wParam, LPARAM lParam);
    std::optional<LRESULT> SendMessage(UINT message, WPARAM wParam, LPARAM lParam);

    // WAIT_OBJECT_0 when held, WAIT_TIMEOUT otherwise.
    int Lock(int timeoutMs = INFINITE) { return m_mutex.Lock(timeoutMs); }
    void Unlock() { m_mutex.Unlock(); }

    static int ThreadProc(CThread* thread);

protected:
    // Creates the queue, then marks the thread started and releases the set-up lock; false when
    // no queue could be had.
    virtual bool InitThreadWindow();
    virtual void OnThreadStart() {}
    virtual void OnThreadStop() {}
    virtual void OnThreadExit() {}
    virtual LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual int ThreadFunction();

    // WM_CLOSE closes the queue; everything else is answered with 0.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // For a ThreadFunction without a queue: marks the thread started and releases the set-up lock.
    void SignalStarted();
    void DestroyThreadWindow();
    // The default loop: runs GetMessage as given and dispatches until WM_QUIT, between the start
    // and stop hooks, and destroys the queue.
    int RunMessageLoop(const std::function<bool(CMessageQueue&, MSG&)>& getMessage);

private:
    // The system's error when an event of the object could not be made, else 0.
    int EventsError() const;
    // With the lock held: the start notification of a waiting starter, once and only for a
    // thread that got through its set-up, so that it always comes before the end notification.
    void PostStartOnce();

    std::shared_ptr<CThreadHandle> m_handle;
    // Read without the set-up lock, which the thread holds through its whole set-up.
    std::atomic<pid_t> m_threadId{0};
    CSynchronizedObject m_mutex;
    std::unique_ptr<CEvent> m_stopEvent;
    bool m_stopped = true;
    bool m_started = false;
    bool m_stopRequested = false;
    bool m_exitRequested = false;  // stopped from its own thread without a queue
    bool m_startPending = false;
    bool m_setupLockHeld = false;  // touched by the object's thread only
    CEvent m_setupDone{true};
    std::shared_ptr<CMessageQueue> m_window;
    int m_exitCode = 0;
    std::weak_ptr<CMessageQueue> m_notifyWindow;
    pid_t m_notifyThreadId = 0;
    UINT m_notifyMessage = 0;
};
