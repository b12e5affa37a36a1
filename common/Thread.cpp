#include "Thread.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

CThread::CThread(bool withStopEvent)
{
    if (withStopEvent) m_stopEvent = std::make_unique<CEvent>(true);
}

CThread::~CThread()
{
    if (GetHandle()) Stop(0);
    // Dropping the handle outside the lock: its thread takes the lock on its way out.
    const auto handle = DetachHandle();
}

void CThread::Start(bool waitForWindow)
{
    StartThread(&CThread::ThreadProc, waitForWindow);
}

void CThread::StartThread(ThreadEntry entry, bool waitForWindow)
{
    {
        std::shared_ptr<CThreadHandle> previous;  // joined outside the lock
        std::lock_guard lock(m_mutex);
        // One thread per object: a start while the previous thread still runs changes nothing.
        if (m_handle && !m_handle->HasEnded()) return;
        previous = std::move(m_handle);
    }
    {
        std::unique_lock lock(m_mutex);
        m_started = false;
        m_stopRequested = false;
        m_exitRequested = false;
        m_exitCode = 0;
        m_threadId = 0;
        m_setupDone.Reset();
        int error = EventsError();
        // The new thread first waits for this lock, so it sees the stored handle.
        auto handle = error ? nullptr : CThreadHandle::Launch([this, entry] { return entry(this); }, &error);
        if (!handle)
        {
            m_exitCode = error;
            lock.unlock();
            Notify(THREAD_NOTIFY_ENDED);
            return;
        }
        m_handle = std::move(handle);
        // Without waiting, the start is reported before the new thread can run at all.
        m_startPending = waitForWindow;
        if (!waitForWindow) Notify(THREAD_NOTIFY_STARTED);
    }
    if (!waitForWindow) return;
    m_setupDone.Wait(INFINITE);
    std::lock_guard lock(m_mutex);
    PostStartOnce();
}

int CThread::EventsError() const
{
    if (!m_setupDone.IsValid()) return m_setupDone.GetError();
    if (m_stopEvent && !m_stopEvent->IsValid()) return m_stopEvent->GetError();
    return 0;
}

void CThread::PostStartOnce()
{
    if (!m_startPending) return;
    m_startPending = false;
    if (m_started) Notify(THREAD_NOTIFY_STARTED);
}

int CThread::RunInCallingThread()
{
    auto handle = std::make_shared<CThreadHandle>();
    {
        std::lock_guard lock(m_mutex);
        m_handle = handle;
    }
    const int exitCode = ThreadProc(this);
    handle->Finish(exitCode);
    return exitCode;
}

int CThread::ThreadProc(CThread* thread)
{
    int exitCode = -1;
    bool ended = false;
    if (thread->Lock(INFINITE) == WAIT_OBJECT_0)
    {
        thread->m_setupLockHeld = true;
        thread->m_threadId = gettid();
        try
        {
            exitCode = thread->ThreadFunction();
        }
        catch (...)
        {
            exitCode = -1;
        }
        if (thread->m_setupLockHeld)
        {
            // The thread function never finished its set-up; a waiting starter must not hang.
            thread->m_setupLockHeld = false;
            thread->Unlock();
        }
        // A thread function that left its queue open would leave Sends to it waiting for ever.
        thread->DestroyThreadWindow();
    }
    {
        std::lock_guard lock(thread->m_mutex);
        // A stop on the thread itself without a queue has already ended it, with its own code.
        ended = thread->m_exitRequested;
        if (ended) exitCode = thread->m_exitCode;
        thread->m_exitCode = exitCode;
        thread->m_stopped = true;
        thread->PostStartOnce();
    }
    if (!ended)
    {
        thread->Notify(THREAD_NOTIFY_ENDED);
        try
        {
            thread->OnThreadExit();
        }
        catch (...)
        {
        }
    }
    thread->m_setupDone.Set();
    return exitCode;
}

bool CThread::InitThreadWindow()
{
    auto window = CMessageQueue::Create(
        [this](UINT message, WPARAM wParam, LPARAM lParam) { return WndProc(message, wParam, lParam); });
    if (!window) return false;
    {
        std::lock_guard lock(m_mutex);
        m_window = std::move(window);
    }
    SignalStarted();
    return true;
}

void CThread::SignalStarted()
{
    {
        std::lock_guard lock(m_mutex);
        m_started = true;
        m_stopped = false;
    }
    m_setupDone.Set();
    if (m_setupLockHeld)
    {
        m_setupLockHeld = false;
        Unlock();
    }
}

void CThread::DestroyThreadWindow()
{
    std::shared_ptr<CMessageQueue> window;
    {
        std::lock_guard lock(m_mutex);
        window = std::move(m_window);
    }
    if (window) window->Close();
}

int CThread::ThreadFunction()
{
    if (!InitThreadWindow()) return -1;
    return RunMessageLoop([](CMessageQueue& queue, MSG& msg) { return queue.GetMessage(msg); });
}

int CThread::RunMessageLoop(const std::function<bool(CMessageQueue&, MSG&)>& getMessage)
{
    const auto window = GetWindow();
    try
    {
        OnThreadStart();
        if (window && !IsStopRequested())
            for (MSG msg; getMessage(*window, msg);) window->DispatchMessage(msg);
    }
    catch (...)
    {
        OnThreadStop();
        DestroyThreadWindow();
        throw;
    }
    OnThreadStop();
    DestroyThreadWindow();
    return 0;
}

LRESULT CThread::WndProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE)
        if (const auto window = GetWindow()) window->PostQuitMessage(static_cast<int>(wParam));
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CThread::DefWindowProc(UINT message, WPARAM, LPARAM)
{
    if (message == WM_CLOSE)
        if (const auto window = GetWindow()) window->Close();
    return 0;
}

void CThread::Stop(int exitCode)
{
    std::shared_ptr<CMessageQueue> window;
    pid_t threadId = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped && (!m_handle || m_handle->HasEnded())) return;
        window = m_window;
        m_stopRequested = true;
        threadId = m_threadId;
    }

    if (window && !window->Post(WM_CLOSE, static_cast<WPARAM>(exitCode), 0)) window.reset();
    if (threadId == gettid())
    {
        if (window)
        {
            window->Post(WM_QUIT, static_cast<WPARAM>(exitCode), 0);
            return;
        }
        {
            // The thread counts as ended now, with this code; its function returns when it sees
            // the request, and neither the end notification nor the exit hook comes again.
            std::lock_guard lock(m_mutex);
            m_stopped = true;
            m_exitRequested = true;
            m_exitCode = exitCode;
            if (m_stopEvent) m_stopEvent->Set();
            PostStartOnce();
        }
        Notify(THREAD_NOTIFY_ENDED);
        return;
    }
    if (window)
        window->Post(WM_QUIT, 0, 0);
    else if (m_stopEvent)
        m_stopEvent->Set();

    std::shared_ptr<CThreadHandle> handle = GetHandle();
    if (!handle) return;
    GetExitCode(true, INFINITE);
    std::lock_guard lock(m_mutex);
    if (m_handle == handle) m_handle.reset();
}

int CThread::GetExitCode(bool wait, int timeoutMs)
{
    const auto handle = GetHandle();
    if (!handle)
    {
        std::lock_guard lock(m_mutex);
        return m_exitCode;
    }
    const int slice = timeoutMs <= 0 ? 1000 : std::max(timeoutMs / 10, 5);
    int remaining = timeoutMs > 0 ? timeoutMs : 0;
    for (;;)
    {
        const int exitCode = handle->GetExitCode();
        if (!wait || exitCode != STILL_ACTIVE) return exitCode;
        if (handle->Wait(slice) == WAIT_OBJECT_0) return handle->GetExitCode();
        if (timeoutMs == INFINITE) continue;
        remaining -= slice;
        if (remaining < 0) return STILL_ACTIVE;
    }
}

void CThread::Terminate(int exitCode)
{
    std::shared_ptr<CMessageQueue> window;
    {
        std::lock_guard lock(m_mutex);
        window = m_window;
        m_stopRequested = true;
        m_stopped = true;
        m_exitCode = exitCode;
        if (m_stopEvent) m_stopEvent->Set();
    }
    if (window && window->Post(WM_CLOSE, static_cast<WPARAM>(exitCode), 0))
        window->Post(WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

bool CThread::IsRunning()
{
    std::lock_guard lock(m_mutex);
    return !m_stopped;
}

bool CThread::IsStopRequested()
{
    std::lock_guard lock(m_mutex);
    return m_stopRequested;
}

std::shared_ptr<CThreadHandle> CThread::GetHandle()
{
    std::lock_guard lock(m_mutex);
    return m_handle;
}

pid_t CThread::GetThreadId() { return m_threadId.load(); }

std::shared_ptr<CThreadHandle> CThread::DetachHandle()
{
    std::lock_guard lock(m_mutex);
    return std::move(m_handle);
}

std::shared_ptr<CMessageQueue> CThread::GetWindow()
{
    std::lock_guard lock(m_mutex);
    return m_window;
}

bool CThread::Sleep(int milliseconds)
{
    CEvent* stopEvent = nullptr;
    {
        std::lock_guard lock(m_mutex);
        stopEvent = m_stopEvent.get();
    }
    if (!stopEvent)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return true;
    }
    return stopEvent->Wait(milliseconds) == WAIT_TIMEOUT;
}

int CThread::WaitForObjects(std::span<const WaitHandle> handles, int timeoutMs, WaitHandle* signalled)
{
    if (signalled) *signalled = {};
    std::vector<WaitHandle> all(handles.begin(), handles.end());
    std::shared_ptr<CMessageQueue> window;
    {
        std::lock_guard lock(m_mutex);
        if (m_threadId == gettid()) window = m_window;
        if (m_stopEvent) all.push_back(m_stopEvent->GetHandle());
    }
    const bool withStopEvent = m_stopEvent != nullptr;

    const int result = window ? window->WaitForInput(all, timeoutMs, false) : WaitForMultipleObjects(all, timeoutMs);
    if (result == WAIT_TIMEOUT || result == WAIT_FAILED) return result;
    if (result == static_cast<int>(all.size())) return WAIT_THREAD_MESSAGE;
    if (signalled) *signalled = all[static_cast<size_t>(result)];
    return withStopEvent && result == static_cast<int>(all.size()) - 1 ? WAIT_THREAD_STOP : WAIT_OBJECT_0;
}

void CThread::SetNotifyWindow(std::weak_ptr<CMessageQueue> window, UINT message)
{
    std::lock_guard lock(m_mutex);
    m_notifyWindow = std::move(window);
    m_notifyMessage = message;
}

void CThread::SetNotifyThread(pid_t threadId, UINT message)
{
    std::lock_guard lock(m_mutex);
    m_notifyThreadId = threadId;
    m_notifyMessage = message;
}

void CThread::Notify(WPARAM wParam)
{
    std::shared_ptr<CMessageQueue> window;
    pid_t threadId = 0;
    UINT message = 0;
    {
        std::lock_guard lock(m_mutex);
        window = m_notifyWindow.lock();
        threadId = m_notifyThreadId;
        message = m_notifyMessage;
    }
    const auto lParam = reinterpret_cast<LPARAM>(this);
    if (window) window->Post(message, wParam, lParam);
    if (threadId != 0) PostThreadMessage(threadId, message, wParam, lParam);
}

bool CThread::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto window = GetWindow();
    return window && window->Post(message, wParam, lParam);
}

std::optional<LRESULT> CThread::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto window = GetWindow();
    if (!window) return std::nullopt;
    return window->Send(message, wParam, lParam);
}
