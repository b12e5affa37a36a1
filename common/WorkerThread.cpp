#include "WorkerThread.h"

CWorkerThread::CWorkerThread(Function function, void* data, void* owner)
    : m_function(std::move(function)), m_data(data), m_owner(owner)
{
}

CWorkerThread::~CWorkerThread()
{
    m_stop.Set();
    std::shared_ptr<CThreadHandle> handle;
    {
        std::lock_guard lock(m_mutex);
        handle = std::move(m_handle);
    }
    // Waited for here whoever else still holds the handle (a Start still waiting for the signal):
    // the function uses this object. Outside the lock, since the function may lock.
    if (handle) handle->Wait(INFINITE);
}

int CWorkerThread::Start(bool waitForEnd, int startTimeoutMs)
{
    std::shared_ptr<CThreadHandle> handle;
    {
        std::lock_guard lock(m_mutex);
        handle = CThreadHandle::Launch([this] { return m_function(*this); }, nullptr);
        if (!handle) return WAIT_FAILED;
        m_handle = handle;
    }
    if (waitForEnd) return handle->Wait(INFINITE);
    const WaitHandle either[] = {m_started.GetHandle(), handle->GetWaitHandle()};
    const int result = WaitForMultipleObjects(either, startTimeoutMs);
    return result == WAIT_TIMEOUT || result == WAIT_FAILED ? result : WAIT_OBJECT_0;
}

WaitHandle CWorkerThread::GetHandle()
{
    std::lock_guard lock(m_mutex);
    return m_handle ? m_handle->GetWaitHandle() : m_neverEnds.GetHandle();
}

int CWorkerThread::ExitCodeWithin(int timeoutMs)
{
    std::shared_ptr<CThreadHandle> handle;
    {
        std::lock_guard lock(m_mutex);
        handle = m_handle;
    }
    if (!handle) return 0;
    // The code counts once the handle is signalled: the thread writes it a moment before that.
    return handle->Wait(timeoutMs) == WAIT_OBJECT_0 ? handle->GetExitCode() : STILL_ACTIVE;
}

int CWorkerThread::GetExitCode(bool wait) { return ExitCodeWithin(wait ? 1000 : 0); }

int CWorkerThread::Stop(int timeoutMs)
{
    m_stop.Set();
    return ExitCodeWithin(timeoutMs);
}
