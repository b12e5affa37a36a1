/*
 * Trims at a fixed interval on its own thread until the destructor sets the stop flag, wakes the
 * thread and joins it.
 */
#include "HeapTrim.h"

#include <malloc.h>
#include <pthread.h>

CHeapTrim::CHeapTrim(std::chrono::milliseconds every, std::function<void()> trim)
    : m_every(every), m_trim(std::move(trim)), m_thread(&CHeapTrim::Run, this)
{
    pthread_setname_np(m_thread.native_handle(), "heap trim");
}

CHeapTrim::~CHeapTrim()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void CHeapTrim::Run()
{
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, m_every, [this] { return m_stop; })) {
        // Unlocked during the trim, so the destructor can set the flag meanwhile; wait_for tests
        // it before sleeping.
        lock.unlock();
        if (m_trim) m_trim();
        else malloc_trim(0);
        lock.lock();
    }
}
