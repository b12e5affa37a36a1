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
    std::shared_ptr<CThreadHandle> handle;
    Lock();
    handle = std::move(m_handle);
    Unlock();
}

void CThread::Start(bool waitForWindow)
{
    StartThread(&CThread::ThreadProc, waitForWindow);
}

void CThread::StartThread(ThreadEntry entry, bool waitForWindow)
{
    std::shared_ptr<CThreadHandle> previous;
    Lock();
    previous = std::move(m_handle);
    Unlock();
    previous.reset();

    Lock();
    m_started = false;
    m_stopRequested = false;
    m_exitCode = 0;
    m_threadId = 0;
    m_setupDone.Reset();
    int error = 0;
    // The new thread first waits for this lock, so it sees the stored handle.
    auto handle = CThreadHandle::Launch([this, entry] { return entry(this); }, &error);
    if (!handle)
    {
        m_exitCode = error;
        Unlock();
        Notify(THREAD_NOTIFY_ENDED);
        return;
    }
    m_handle = std::move(handle);
    Unlock();

    if (waitForWindow) m_setupDone.Wait(INFINITE);
    Notify(THREAD_NOTIFY_STARTED);
}

int CThread::RunInCallingThread()
{
    auto handle = std::make_shared<CThreadHandle>();
    Lock();
    m_handle = handle;
    Unlock();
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
        catch (const ExitRequest& request)
        {
            // Stop on the thread itself without a queue: already marked stopped and notified.
            exitCode = request.exitCode;
            ended = true;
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
    }
    thread->Lock();
    thread->m_exitCode = exitCode;
    thread->m_stopped = true;
    thread->Unlock();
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
    Lock();
    m_window = std::move(window);
    Unlock();
    SignalStarted();
    return true;
}

void CThread::SignalStarted()
{
    Lock();
    m_started = true;
    m_stopped = false;
    Unlock();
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
    Lock();
    window = std::move(m_window);
    Unlock();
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
    Lock();
    if (m_stopped && (!m_handle || m_handle->HasEnded()))
    {
        Unlock();
        return;
    }
    auto window = m_window;
    m_stopRequested = true;
    const pid_t threadId = m_threadId;
    CEvent* stopEvent = m_stopEvent.get();
    Unlock();

    if (window && !window->Post(WM_CLOSE, static_cast<WPARAM>(exitCode), 0)) window.reset();
    if (threadId == gettid())
    {
        if (window)
        {
            window->Post(WM_QUIT, static_cast<WPARAM>(exitCode), 0);
            return;
        }
        Lock();
        m_stopped = true;
        Unlock();
        Notify(THREAD_NOTIFY_ENDED);
        throw ExitRequest{exitCode};
    }
    if (window)
        window->Post(WM_QUIT, 0, 0);
    else if (stopEvent)
        stopEvent->Set();

    std::shared_ptr<CThreadHandle> handle = GetHandle();
    if (!handle) return;
    GetExitCode(true, INFINITE);
    Lock();
    if (m_handle == handle) m_handle.reset();
    Unlock();
}

int CThread::GetExitCode(bool wait, int timeoutMs)
{
    const auto handle = GetHandle();
    if (!handle)
    {
        Lock();
        const int exitCode = m_exitCode;
        Unlock();
        return exitCode;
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
    Lock();
    const auto window = m_window;
    m_stopRequested = true;
    m_stopped = true;
    m_exitCode = exitCode;
    if (m_stopEvent) m_stopEvent->Set();
    Unlock();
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
    Lock();
    CEvent* stopEvent = m_stopEvent.get();
    Unlock();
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
    Lock();
    const auto window = m_threadId == gettid() ? m_window : nullptr;
    if (m_stopEvent) all.push_back(m_stopEvent->GetHandle());
    const bool withStopEvent = m_stopEvent != nullptr;
    Unlock();

    const int result = window ? window->WaitForInput(all, timeoutMs, false) : WaitForMultipleObjects(all, timeoutMs);
    if (result == WAIT_TIMEOUT || result == WAIT_FAILED) return result;
    if (result == static_cast<int>(all.size())) return WAIT_THREAD_MESSAGE;
    if (signalled) *signalled = all[static_cast<size_t>(result)];
    return withStopEvent && result == static_cast<int>(all.size()) - 1 ? WAIT_THREAD_STOP : WAIT_OBJECT_0;
}

void CThread::SetNotifyWindow(std::weak_ptr<CMessageQueue> window, UINT message)
{
    Lock();
    m_notifyWindow = std::move(window);
    m_notifyMessage = message;
    Unlock();
}

void CThread::SetNotifyThread(pid_t threadId, UINT message)
{
    Lock();
    m_notifyThreadId = threadId;
    m_notifyMessage = message;
    Unlock();
}

void CThread::Notify(WPARAM wParam)
{
    Lock();
    const auto window = m_notifyWindow.lock();
    const pid_t threadId = m_notifyThreadId;
    const UINT message = m_notifyMessage;
    Unlock();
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
