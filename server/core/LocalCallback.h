#pragma once
// The server's own listeners for table changes: threads (served by a direct call when the
// dispatching thread is theirs and they gave a function, else by a posted WM_TABLE_CHANGED),
// events to set, and queues to post a message to. After each change batch every row goes to each
// matching registration; a registration whose delivery fails (its thread or queue is gone, its
// event destroyed) is removed in the same dispatch. One process-wide instance (GetLocalCallback).
#include "DBChangedData.h"
#include "platform/Event.h"
#include "platform/MessageQueue.h"

#include <sys/types.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CDataTable;

class CLocalCallback
{
public:
    // Runs on the dispatching thread with the registry locked: it may register and unregister,
    // but must not wait for a thread that needs the registry.
    using ChangeFunction = std::function<void(const dbchanged_data&)>;

    // Recursive for the thread that holds it.
    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }

    // An empty table matches every change, for threads and events.
    void RegisterThread(pid_t threadId, ChangeFunction function, const std::string& table);
    void UnregisterThread(pid_t threadId);
    void UnregisterThreadTable(pid_t threadId, const std::string& table);
    // The registry keeps only a weak reference: a destroyed event is a failed delivery.
    void RegisterEvent(const std::shared_ptr<CEvent>& event, const std::string& table);
    void UnregisterEvent(const CEvent* event);
    void UnregisterEventTable(const CEvent* event, const std::string& table);
    // Each matching row is posted as `message` (wParam 0, lParam a dbchanged_data the receiver
    // destroys). A window registration matches its own table only.
    void RegisterWindow(const std::shared_ptr<CMessageQueue>& window, UINT message, const std::string& table);
    void UnregisterWindow(const CMessageQueue* window);
    void UnregisterWindowTable(const CMessageQueue* window, UINT message, const std::string& table);

    // Delivers every row of a change table (DBChangedData.h) in order.
    void DispatchChanges(const CDataTable& changes);

    size_t CountRegistrations();

private:
    struct ThreadEntry
    {
        pid_t threadId;
        ChangeFunction function;
        std::string table;
    };
    struct EventEntry
    {
        std::weak_ptr<CEvent> event;
        const CEvent* key;
        std::string table;
    };
    struct WindowEntry
    {
        std::weak_ptr<CMessageQueue> window;
        const CMessageQueue* key;
        UINT message;
        std::string table;
    };

    void DispatchRow(const CDataTable& changes, const CChangeTableColumns& columns, int64_t row);

    std::recursive_mutex m_mutex;
    std::vector<ThreadEntry> m_threads;
    std::vector<EventEntry> m_events;
    std::vector<WindowEntry> m_windows;
};

CLocalCallback& GetLocalCallback();
