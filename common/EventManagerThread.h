#pragma once
// A thread that serves its message queue and up to 63 handles with their callbacks. Handles are
// best registered before the start; one added while the thread waits is watched from its next
// wake-up on.
#include "EventManager.h"
#include "Thread.h"

class CEventManagerThread : public CThread
{
public:
    ~CEventManagerThread() override { Stop(); }

    bool AddHandle(const WaitHandle& handle, EventCallback callback, void* parameter)
    {
        return m_manager.AddHandle(handle, callback, parameter);
    }
    void RemoveHandle(const WaitHandle& handle) { m_manager.RemoveHandle(handle); }
    CEventManager& GetManager() { return m_manager; }

protected:
    int ThreadFunction() override;

private:
    CEventManager m_manager;
};
