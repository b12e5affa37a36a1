#pragma once
// A plain mutex owner; the same thread may lock again while it holds the lock.
#include "platform/Wait.h"

#include <mutex>

class CSynchronizedObject
{
public:
    // WAIT_OBJECT_0 when held, WAIT_TIMEOUT otherwise; INFINITE waits without limit.
    int Lock(int timeoutMs = INFINITE);
    void Unlock() { m_mutex.unlock(); }
    // For std::lock_guard and std::unique_lock.
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }

private:
    std::recursive_timed_mutex m_mutex;
};
