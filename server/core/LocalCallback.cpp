/*
 * Passes each row of a change table to the registered threads, events and windows, in that order.
 * The three lists share one recursive mutex, which DispatchChanges holds for the whole batch: a
 * listener called directly may change them, while other threads wait. DispatchRow builds a row's
 * record only when a listener needs it, posts heap copies of it, and drops registrations whose
 * delivery failed.
 */
#include "LocalCallback.h"

#include "DataTable.h"
#include "LogFile.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <optional>

namespace {

// Hands a heap copy of the record to the queue; the receiver destroys it. False when the post
// failed, the copy then freed here.
template <class PostFunction>
bool PostRecord(const dbchanged_data& record, PostFunction&& post)
{
    // The unique_ptr frees the copy if the post fails or throws. After a successful post the
    // receiver may already have destroyed the record, so release() only forgets the pointer and
    // nothing here reads it again.
    auto copy = std::make_unique<dbchanged_data>(record);
    if (!post(reinterpret_cast<LPARAM>(copy.get()))) return false;
    copy.release();
    return true;
}

template <class Entry, class Match>
void EraseIf(std::vector<Entry>& entries, Match&& match)
{
    entries.erase(std::remove_if(entries.begin(), entries.end(), match), entries.end());
}

// Compares ownership, not object addresses, so it still works once the object is gone and lock()
// would give null.
template <class T>
bool SameOwner(const std::weak_ptr<T>& a, const std::weak_ptr<T>& b)
{
    return !a.owner_before(b) && !b.owner_before(a);
}

bool Matches(const std::string& registered, const std::string& table)
{
    return registered.empty() || registered == table;
}

}  // namespace

CLocalCallback& GetLocalCallback()
{
    static CLocalCallback registry;
    return registry;
}

void CLocalCallback::RegisterThread(pid_t threadId, ChangeFunction function, const std::string& table)
{
    std::lock_guard guard(m_mutex);
    // Duplicates are not filtered: a thread registered twice for a table gets each of its changes
    // twice.
    m_threads.push_back({threadId, std::move(function), table});
}

void CLocalCallback::UnregisterThread(pid_t threadId)
{
    std::lock_guard guard(m_mutex);
    EraseIf(m_threads, [&](const ThreadEntry& e) { return e.threadId == threadId; });
}

// The table is compared literally, so an empty one removes the thread's match-all registration and
// leaves its others.
void CLocalCallback::UnregisterThreadTable(pid_t threadId, const std::string& table)
{
    std::lock_guard guard(m_mutex);
    EraseIf(m_threads, [&](const ThreadEntry& e) { return e.threadId == threadId && e.table == table; });
}

void CLocalCallback::RegisterEvent(const std::shared_ptr<CEvent>& event, const std::string& table)
{
    std::lock_guard guard(m_mutex);
    // The raw pointer is only a key to compare when unregistering; it is not dereferenced, as the
    // event may be gone.
    m_events.push_back({event, event.get(), table});
}

void CLocalCallback::UnregisterEvent(const CEvent* event)
{
    std::lock_guard guard(m_mutex);
    EraseIf(m_events, [&](const EventEntry& e) { return e.key == event; });
}

void CLocalCallback::UnregisterEventTable(const CEvent* event, const std::string& table)
{
    std::lock_guard guard(m_mutex);
    EraseIf(m_events, [&](const EventEntry& e) { return e.key == event && e.table == table; });
}

void CLocalCallback::RegisterWindow(const std::shared_ptr<CMessageQueue>& window, UINT message,
                                    const std::string& table)
{
    std::lock_guard guard(m_mutex);
    m_windows.push_back({window, window.get(), message, table});
}

void CLocalCallback::UnregisterWindow(const CMessageQueue* window)
{
    std::lock_guard guard(m_mutex);
    EraseIf(m_windows, [&](const WindowEntry& e) { return e.key == window; });
}

void CLocalCallback::UnregisterWindowTable(const CMessageQueue* window, UINT message, const std::string& table)
{
    std::lock_guard guard(m_mutex);
    EraseIf(m_windows,
            [&](const WindowEntry& e) { return e.key == window && e.message == message && e.table == table; });
}

size_t CLocalCallback::CountRegistrations()
{
    std::lock_guard guard(m_mutex);
    return m_threads.size() + m_events.size() + m_windows.size();
}

void CLocalCallback::DispatchChanges(const CDataTable& changes)
{
    std::lock_guard guard(m_mutex);
    // Built outside the try block, so an exception here ends the whole batch and reaches the
    // caller.
    const CChangeTableColumns columns(changes);
    for (int64_t row = 0; row < changes.GetRowCount(); ++row) {
        // One row that cannot be delivered does not cost the listeners the rest of the batch.
        try {
            DispatchRow(changes, columns, row);
        } catch (const std::exception& error) {
            GetLogFile().LogAlways("Change row %lld not delivered to the server's listeners: %s\n",
                                   static_cast<long long>(row), error.what());
        }
    }
}

void CLocalCallback::DispatchRow(const CDataTable& changes, const CChangeTableColumns& columns, int64_t row)
{
    const std::string table = columns.TableOf(changes, row);
    std::optional<dbchanged_data> record;
    // Reads the full row on first use and reuses it for later listeners; a row that needs no
    // record costs only its table name.
    const auto built = [&]() -> const dbchanged_data& {
        if (!record) columns.Read(changes, row, record.emplace());
        return *record;
    };
    const pid_t self = gettid();

    // A direct call may change the registrations, so the pass runs over the matches of this row.
    std::vector<ThreadEntry> threads;
    for (const ThreadEntry& entry : m_threads)
        if (Matches(entry.table, table)) threads.push_back(entry);
    // These point into the local `threads`, which no longer changes, so they stay valid while
    // m_threads is edited below.
    std::vector<const ThreadEntry*> failedThreads;
    for (const ThreadEntry& entry : threads) {
        // An entry without a function is posted to even when the thread is this one.
        if (entry.threadId == self && entry.function) {
            try {
                // A listener's exception is caught here, so the remaining listeners still get the
                // row.
                entry.function(built());
            } catch (const std::exception& error) {
                GetLogFile().LogAlways("A listener of %s failed on a change: %s\n", table.c_str(), error.what());
            }
            continue;
        }
        if (!PostRecord(built(), [&](LPARAM lp) { return PostThreadMessage(entry.threadId, WM_TABLE_CHANGED, 0, lp); }))
            failedThreads.push_back(&entry);
    }
    // Removal goes by thread and table, so duplicates of a failed registration go with it.
    for (const ThreadEntry* failed : failedThreads)
        EraseIf(m_threads, [&](const ThreadEntry& e) { return e.threadId == failed->threadId && e.table == failed->table; });

    // Delivery happens inside the removal test: remove_if calls it once per entry, it sets the
    // event, and it returns true only for entries to drop. Events carry no data, so no record is
    // built.
    EraseIf(m_events, [&](const EventEntry& entry) {
        if (!Matches(entry.table, table)) return false;
        // The shared pointer keeps the event alive until Set has returned.
        const std::shared_ptr<CEvent> event = entry.event.lock();
        if (!event || !event->IsValid()) return true;
        event->Set();
        return false;
    });

    // Copied because the loop below erases from m_windows.
    std::vector<WindowEntry> windows;
    for (const WindowEntry& entry : m_windows)
        if (entry.table == table) windows.push_back(entry);
    for (const WindowEntry& entry : windows) {
        const std::shared_ptr<CMessageQueue> window = entry.window.lock();
        if (window && PostRecord(built(), [&](LPARAM lp) { return window->Post(entry.message, 0, lp); })) continue;
        // Matches by owner instead of `key`, because a new queue may have the address of a
        // destroyed one.
        EraseIf(m_windows, [&](const WindowEntry& e) {
            return SameOwner(e.window, entry.window) && e.message == entry.message && e.table == entry.table;
        });
    }
}
