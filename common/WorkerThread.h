#pragma once
// A light thread that runs one function with a data parameter and an owner. The function calls
// SignalStarted once its set-up is done and watches the stop event through Sleep (or
// GetStopHandle). The destructor stops the thread and waits for it, so the function never
// outlives the object.
#include "SynchronizedObject.h"
#include "ThreadHandle.h"
#include "platform/Event.h"

#include <functional>
#include <memory>

class CWorkerThread
{
public:
    using Function = std::function<int(CWorkerThread& thread)>;
    // How long Start waits at most for the function to signal its start.
    static constexpr int START_TIMEOUT_MS = 30000;

    CWorkerThread(Function function, void* data, void* owner);
    virtual ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Starts the function and waits for its end (waitForEnd) or its SignalStarted; also returns
    // when the function ends without signalling. WAIT_OBJECT_0, WAIT_TIMEOUT when the function
    // has not signalled in time (it keeps running), WAIT_FAILED when no thread could be made.
    int Start(bool waitForEnd, int startTimeoutMs = START_TIMEOUT_MS);
    void SignalStarted() { m_started.Set(); }
    // Signalled when the thread has ended; never signalled before a start.
    WaitHandle GetHandle();
    WaitHandle GetStopHandle() const { return m_stop.GetHandle(); }
    // False when the stop event fired (or the wait failed), true after the full time.
    bool Sleep(int milliseconds) { return m_stop.Wait(milliseconds) == WAIT_TIMEOUT; }
    // 0 without a thread; STILL_ACTIVE until its handle is signalled (waiting up to 1000 ms once
    // when asked).
    int GetExitCode(bool wait);
    // Sets the stop event and waits until the thread has ended: its exit code then (0 without a
    // thread), STILL_ACTIVE when it still runs after timeoutMs.
    int Stop(int timeoutMs = INFINITE);
    int Lock(int timeoutMs = INFINITE) { return m_mutex.Lock(timeoutMs); }
    void Unlock() { m_mutex.Unlock(); }

    void* GetData() const { return m_data; }
    void* GetOwner() const { return m_owner; }

private:
    int ExitCodeWithin(int timeoutMs);

    std::shared_ptr<CThreadHandle> m_handle;
    CSynchronizedObject m_mutex;
    CEvent m_stop{true};
    CEvent m_started{false};
    CEvent m_neverEnds{true};  // what GetHandle gives before a start
    Function m_function;
    void* m_data;
    void* m_owner;
};
