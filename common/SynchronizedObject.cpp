/*
 * Acquires the recursive timed mutex, treating a negative timeout as an unlimited wait.
 */
#include "SynchronizedObject.h"

#include <chrono>

int CSynchronizedObject::Lock(int timeoutMs)
{
    if (timeoutMs < 0)
    {
        m_mutex.lock();
        return WAIT_OBJECT_0;
    }
    return m_mutex.try_lock_for(std::chrono::milliseconds(timeoutMs)) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}
