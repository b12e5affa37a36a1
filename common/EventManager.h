#pragma once
// Serves up to 63 handles while a thread waits for its messages: when a handle is signalled, its
// callback runs on the waiting thread with the handle and the parameter it was registered with.
#include "SynchronizedObject.h"
#include "platform/MessageQueue.h"
#include "platform/Wait.h"

#include <vector>

using EventCallback = void (*)(const WaitHandle& handle, void* parameter);

class CEventManager : public CSynchronizedObject
{
public:
    static constexpr int MAX_HANDLES = 63;

    virtual ~CEventManager() = default;

    // False when MAX_HANDLES entries are in use.
    bool AddHandle(const WaitHandle& handle, EventCallback callback, void* parameter);
    // Removes the first entry with the handle's descriptor; later entries keep their order.
    void RemoveHandle(const WaitHandle& handle);
    int GetCount();
    // Null for an index outside 0..count-1.
    EventCallback GetCallback(int index);
    void Dispatch(int index);
    // GetMessage of the thread's queue that runs the callbacks of signalled handles meanwhile.
    bool GetMessage(CMessageQueue& queue, MSG& msg);

private:
    struct Entry
    {
        WaitHandle handle;
        EventCallback callback;
        void* parameter;
    };

    void DispatchHandle(int fd);
    // Drops the entries whose descriptors poll(2) refuses; true when there were any.
    bool RemoveInvalidHandles();

    std::vector<Entry> m_entries;
};
