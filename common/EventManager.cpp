/*
 * Waits for a thread's messages and for registered handles at once, and runs a handle's callback
 * on the waiting thread when it is signalled. GetMessage waits on a copy of the handles, then goes
 * back to the entries by descriptor through DispatchHandle and Dispatch. The object's own lock
 * guards the entries and is not held during waits or callbacks, so the list may change meanwhile.
 */
#include "EventManager.h"

#include "LogFile.h"

#include <poll.h>

#include <algorithm>
#include <thread>

bool CEventManager::AddHandle(const WaitHandle& handle, EventCallback callback, void* parameter)
{
    std::lock_guard lock(*this);
    if (static_cast<int>(m_entries.size()) >= MAX_HANDLES) return false;
    m_entries.push_back({handle, callback, parameter});
    return true;
}

void CEventManager::RemoveHandle(const WaitHandle& handle)
{
    std::lock_guard lock(*this);
    const auto found =
        std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.handle.fd == handle.fd; });
    if (found != m_entries.end()) m_entries.erase(found);
}

int CEventManager::GetCount()
{
    std::lock_guard lock(*this);
    return static_cast<int>(m_entries.size());
}

EventCallback CEventManager::GetCallback(int index)
{
    std::lock_guard lock(*this);
    if (index < 0 || index >= static_cast<int>(m_entries.size())) return nullptr;
    return m_entries[static_cast<size_t>(index)].callback;
}

void CEventManager::Dispatch(int index)
{
    Entry entry{};
    {
        std::lock_guard lock(*this);
        if (index < 0 || index >= static_cast<int>(m_entries.size())) return;
        // A copy, so the callback's arguments stay valid even if it removes its own entry.
        entry = m_entries[static_cast<size_t>(index)];
    }
    // Outside the lock, so that a callback may add or remove entries.
    try
    {
        // An exception from a callback is swallowed here, so that it cannot end the thread's
        // message loop.
        if (entry.callback) entry.callback(entry.handle, entry.parameter);
    }
    catch (...)
    {
    }
}

void CEventManager::DispatchHandle(int fd)
{
    int index = -1;
    {
        std::lock_guard lock(*this);
        // Searched by descriptor because positions shift when an entry is removed during the wait.
        for (size_t i = 0; i < m_entries.size() && index < 0; ++i)
            if (m_entries[i].handle.fd == fd) index = static_cast<int>(i);
    }
    // A handle removed while the thread waited is not served any more.
    if (index >= 0) Dispatch(index);
}

bool CEventManager::RemoveInvalidHandles()
{
    // The removed entries are kept so that they can be logged after the lock is released.
    std::vector<Entry> invalid;
    {
        std::lock_guard lock(*this);
        const auto bad = [](const Entry& e) {
            // With a timeout of 0 poll returns at once; it sets POLLNVAL for a descriptor that is
            // not open.
            pollfd p{e.handle.fd, POLLIN, 0};
            return poll(&p, 1, 0) < 0 || (p.revents & POLLNVAL);
        };
        std::copy_if(m_entries.begin(), m_entries.end(), std::back_inserter(invalid), bad);
        std::erase_if(m_entries, bad);
    }
    for (const auto& e : invalid)
        GetLogFile().LogAlways("CEventManager::GetMessage() - removed invalid handle %d\n", e.handle.fd);
    return !invalid.empty();
}

bool CEventManager::GetMessage(CMessageQueue& queue, MSG& msg)
{
    for (;;)
    {
        // Copied anew on each pass, so entries added or removed since the last wait count from
        // here on.
        std::vector<WaitHandle> handles;
        {
            std::lock_guard lock(*this);
            for (const auto& e : m_entries) handles.push_back(e.handle);
        }
        if (handles.empty()) return queue.GetMessage(msg);

        const int result = queue.WaitForInput(handles, INFINITE, true);
        // The index after the last handle stands for the queue: with 3 handles, 0 to 2 are handles
        // and 3 is a message.
        if (result == static_cast<int>(handles.size()))
        {
            // If the queue turns out to be empty, the loop waits again.
            if (queue.PeekMessage(msg)) return msg.message != WM_QUIT;
        }
        else if (result >= 0 && result < static_cast<int>(handles.size()))
            DispatchHandle(handles[static_cast<size_t>(result)].fd);
        else if (result == WAIT_FAILED && !RemoveInvalidHandles())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));  // no busy loop on a failing wait
    }
}
