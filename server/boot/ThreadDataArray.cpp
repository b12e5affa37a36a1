/*
 * Hands out connection slots and passes signals between threads through them, under the array's
 * one mutex. A connection gets its slot from Acquire, fills it with SetConnection and SetIdentity,
 * and gives socket and slot back through TakeSocket and Release. Meanwhile other threads find it
 * by terminal id and leave flags or names in it, which the Take methods read and clear in one
 * step.
 */
#include "ThreadDataArray.h"

#include <sys/socket.h>

#include <algorithm>
#include <utility>

SlotPtr ThreadDataArray::Acquire()
{
    std::lock_guard lock(m_mutex);
    SlotPtr taken;
    int freeSeen = 0;
    for (const SlotPtr& slot : m_slots)
    {
        if (!slot->free) continue;
        ++freeSeen;
        if (!taken) taken = slot;
        // Two free slots are enough to know that a purge is due.
        if (freeSeen > 1) break;
    }
    if (!taken)
    {
        taken = std::make_shared<ThreadDataStr>();
        m_slots.push_back(taken);
    }
    // The MAC and the old name stay until the connection writes its own.
    taken->free = false;
    taken->refreshRequested = false;
    taken->nameChanged = false;
    taken->logMonitorEvents = false;
    taken->terminalId = -1;
    taken->bootedName.reset();
    taken->socket = -1;
    taken->openingDeadline = {};
    // Runs after taken is marked busy, or the purge would drop it too. With slots free, busy,
    // free, the first is taken and the third dropped.
    if (freeSeen > 1) PurgeLocked();
    return taken;
}

void ThreadDataArray::Release(const SlotPtr& slot)
{
    std::lock_guard lock(m_mutex);
    slot->free = true;
    slot->terminalId = -1;
    slot->mac.clear();
}

void ThreadDataArray::Purge()
{
    std::lock_guard lock(m_mutex);
    PurgeLocked();
}

// The caller must hold m_mutex, which cannot be locked twice by one thread. A dropped slot lives
// on for whoever still has a pointer to it.
void ThreadDataArray::PurgeLocked()
{
    std::erase_if(m_slots, [](const SlotPtr& slot) { return slot->free; });
}

SlotPtr ThreadDataArray::FindByTerminalId(int64_t terminalId)
{
    std::lock_guard lock(m_mutex);
    // A search for a real id needs no test of free, since Release sets the id to -1.
    for (const SlotPtr& slot : m_slots)
        if (slot->terminalId == terminalId) return slot;
    return nullptr;
}

int ThreadDataArray::CountByTerminalId(int64_t terminalId)
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count_if(m_slots.begin(), m_slots.end(), [terminalId](const SlotPtr& slot) {
        return !slot->free && slot->terminalId == terminalId;
    }));
}

// Marks made before the connection takes the flag merge into one refresh.
void ThreadDataArray::MarkAllForRefresh()
{
    std::lock_guard lock(m_mutex);
    for (const SlotPtr& slot : m_slots)
        if (!slot->free) slot->refreshRequested = true;
}

// Only the first busy slot with this id gets the name. A second rename before TakeNewName replaces
// the first.
bool ThreadDataArray::RenameTerminal(int64_t terminalId, const std::string& name)
{
    std::lock_guard lock(m_mutex);
    for (const SlotPtr& slot : m_slots)
    {
        if (slot->free || slot->terminalId != terminalId) continue;
        slot->terminalName = name;
        slot->nameChanged = true;
        return true;
    }
    return false;
}

bool ThreadDataArray::TakeRefreshRequest(const SlotPtr& slot)
{
    std::lock_guard lock(m_mutex);
    return std::exchange(slot->refreshRequested, false);
}

// Flag and name are taken under one lock, so a later rename sets the flag anew and is not lost.
// Without a new name the caller's string stays untouched.
bool ThreadDataArray::TakeNewName(const SlotPtr& slot, std::string& name)
{
    std::lock_guard lock(m_mutex);
    if (!slot->nameChanged) return false;
    slot->nameChanged = false;
    name = slot->terminalName;
    return true;
}

void ThreadDataArray::SetConnection(const SlotPtr& slot, int socket, bool logMonitorEvents,
                                    std::chrono::steady_clock::time_point openingDeadline)
{
    std::lock_guard lock(m_mutex);
    slot->socket = socket;
    slot->logMonitorEvents = logMonitorEvents;
    slot->openingDeadline = openingDeadline;
}

void ThreadDataArray::SetIdentity(const SlotPtr& slot, const std::string& mac, int64_t terminalId,
                                  const std::string& name)
{
    std::lock_guard lock(m_mutex);
    slot->mac = mac.substr(0, ThreadDataStr::kMaxMac);
    slot->terminalId = terminalId;
    slot->terminalName = name;
}

ThreadDataArray::Identity ThreadDataArray::GetIdentity(const SlotPtr& slot)
{
    std::lock_guard lock(m_mutex);
    return {slot->mac, slot->terminalId, slot->terminalName};
}

void ThreadDataArray::SetBootedName(const SlotPtr& slot, const std::string& name)
{
    std::lock_guard lock(m_mutex);
    slot->bootedName = name;
}

std::optional<std::string> ThreadDataArray::TakeBootedName(const SlotPtr& slot)
{
    std::lock_guard lock(m_mutex);
    return std::exchange(slot->bootedName, std::nullopt);
}

bool ThreadDataArray::GetLogMonitorEvents(const SlotPtr& slot)
{
    std::lock_guard lock(m_mutex);
    return slot->logMonitorEvents;
}

void ThreadDataArray::EndOpening(const SlotPtr& slot)
{
    std::lock_guard lock(m_mutex);
    // The default time point means no deadline, so ShutdownExpiredOpenings passes this slot over
    // from now on.
    slot->openingDeadline = {};
}

int ThreadDataArray::GetSocket(const SlotPtr& slot)
{
    std::lock_guard lock(m_mutex);
    return slot->socket;
}

int ThreadDataArray::TakeSocket(const SlotPtr& slot)
{
    std::lock_guard lock(m_mutex);
    // Once the slot holds -1, the shutdown methods cannot hit a descriptor number that the system
    // reuses after the close. A second call gets -1.
    return std::exchange(slot->socket, -1);
}

void ThreadDataArray::ShutdownExpiredOpenings(std::chrono::steady_clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    for (const SlotPtr& slot : m_slots)
    {
        // A deadline equal to now has already run out.
        if (slot->free || slot->socket < 0 || slot->openingDeadline == std::chrono::steady_clock::time_point{} ||
            slot->openingDeadline > now)
            continue;
        shutdown(slot->socket, SHUT_RDWR);
        // Keeps the next pass from shutting the same socket down again; the slot still names it,
        // for its owner to take and close.
        slot->openingDeadline = {};
    }
}

void ThreadDataArray::ShutdownBusySockets()
{
    std::lock_guard lock(m_mutex);
    for (const SlotPtr& slot : m_slots)
        if (!slot->free && slot->socket >= 0) shutdown(slot->socket, SHUT_RDWR);
}

size_t ThreadDataArray::GetSlotCount()
{
    std::lock_guard lock(m_mutex);
    return m_slots.size();
}

size_t ThreadDataArray::CountBusy()
{
    std::lock_guard lock(m_mutex);
    return static_cast<size_t>(std::count_if(m_slots.begin(), m_slots.end(), [](const SlotPtr& slot) { return !slot->free; }));
}

ThreadDataArray& GetThreadDataArray()
{
    // Built once, on the first call, even when several threads make that call together.
    static ThreadDataArray array;
    return array;
}
