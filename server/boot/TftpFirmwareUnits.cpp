/*
 * Shares a fixed number of counts among addresses under one mutex and one condition variable. Take
 * queues a Waiter and sleeps until HasTurn lets it through, the deadline passes or Stop is called;
 * the Unit it returns calls Give at its end, which wakes the waiters to judge again. A waiting
 * Take also signals long-held counts through Recall, but nothing is taken by force: the holder has
 * to act on the event. Units point back into this object, so it must outlive them.
 */
#include "TftpFirmwareUnits.h"

#include <algorithm>
#include <utility>

// The source is left empty, so a count is given back once however often its Unit moves.
CTftpFirmwareUnits::Unit::Unit(Unit&& other) noexcept
    : m_units(std::exchange(other.m_units, nullptr)), m_holder(other.m_holder)
{
}

CTftpFirmwareUnits::Unit& CTftpFirmwareUnits::Unit::operator=(Unit&& other) noexcept
{
    if (this != &other) {
        Reset();
        m_units = std::exchange(other.m_units, nullptr);
        m_holder = other.m_holder;
    }
    return *this;
}

void CTftpFirmwareUnits::Unit::Reset()
{
    // m_units is cleared before the call, which makes a second Reset do nothing.
    if (m_units) std::exchange(m_units, nullptr)->Give(m_holder);
}

WaitHandle CTftpFirmwareUnits::Unit::RecallHandle() const
{
    // The event is made with the holder and lives as long as it.
    return m_units && m_holder->recall ? m_holder->recall->GetHandle() : WaitHandle{};
}

CTftpFirmwareUnits::Unit CTftpFirmwareUnits::Take(uint32_t address, int share,
                                                  std::chrono::steady_clock::time_point deadline, bool recallable)
{
    std::unique_lock lock(m_mutex);
    // A list keeps this iterator valid while other waiters come and go during the wait.
    const auto me = m_waiters.insert(m_waiters.end(), Waiter{address, share, m_arrivals++});
    bool granted = false;
    for (;;) {
        if (m_stopped) break;
        // Looked at before the deadline, so a count that is free now is granted even when no time
        // is left.
        if (HasTurn(*me)) {
            granted = true;
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        // Sleeps no longer than until the oldest count's turn ends: with turns of 500 ms and a
        // count held for 200, it looks again after 300 unless woken sooner.
        m_changed.wait_until(lock, std::min(deadline, Recall(*me, now)));
    }
    m_waiters.erase(me);
    // Another waiter may have been behind this one.
    m_changed.notify_all();
    if (!granted) return Unit();
    ++m_held;
    ++m_byAddress[address];
    const auto holder = m_holders.emplace(m_holders.end());
    holder->address = address;
    holder->since = std::chrono::steady_clock::now();
    // Counted up first, so that ids start at 1 and 0 can mean no holder.
    holder->id = ++m_holderIds;
    if (recallable) holder->recall.emplace(false);
    return Unit(*this, holder);
}

size_t CTftpFirmwareUnits::Waiting() const
{
    std::lock_guard lock(m_mutex);
    return m_waiters.size();
}

int CTftpFirmwareUnits::HeldBy(uint32_t address) const
{
    std::lock_guard lock(m_mutex);
    return Held(address);
}

// Units already handed out stay valid and are still given back through Give.
void CTftpFirmwareUnits::Stop()
{
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    m_changed.notify_all();
}

void CTftpFirmwareUnits::Give(std::list<Holder>::iterator holder)
{
    std::lock_guard lock(m_mutex);
    --m_held;
    // Addresses without counts leave the map, which would otherwise grow with every address ever
    // served.
    if (--m_byAddress[holder->address] <= 0) m_byAddress.erase(holder->address);
    m_holders.erase(holder);
    m_changed.notify_all();
}

int CTftpFirmwareUnits::Held(uint32_t address) const
{
    const auto found = m_byAddress.find(address);
    return found == m_byAddress.end() ? 0 : found->second;
}

bool CTftpFirmwareUnits::Eligible(const Waiter& waiter) const { return Held(waiter.address) < waiter.share; }

bool CTftpFirmwareUnits::HasTurn(const Waiter& waiter) const
{
    if (m_held >= m_capacity || !Eligible(waiter)) return false;
    const int mine = Held(waiter.address);
    for (const Waiter& other : m_waiters) {
        // A waiter at its share cannot use the free count, so it must not hold up those behind it.
        if (&other == &waiter || !Eligible(other)) continue;
        const int theirs = Held(other.address);
        // If A holds two counts and B none, B gets the next one even when A has waited longer.
        if (theirs < mine || (theirs == mine && other.order < waiter.order)) return false;
    }
    return true;
}

// Needs m_mutex held. The time returned only limits the sleep; the maximum means that a
// notification will wake the waiter.
std::chrono::steady_clock::time_point CTftpFirmwareUnits::Recall(Waiter& waiter,
                                                                 std::chrono::steady_clock::time_point now)
{
    const auto never = std::chrono::steady_clock::time_point::max();
    // A free count goes to a waiter ahead of this one, whose grant wakes it.
    if (m_held < m_capacity && Eligible(waiter)) return never;
    // One recall at a time per waiter: the count it frees wakes every waiter.
    if (waiter.recalled != 0 &&
        std::any_of(m_holders.begin(), m_holders.end(), [&](const Holder& h) { return h.id == waiter.recalled; }))
        return never;
    waiter.recalled = 0;
    Holder* oldest = nullptr;
    for (Holder& holder : m_holders) {
        // Held back by its share, the waiter is served only by a count of its own address.
        if (!holder.recall || holder.recalled || (holder.address != waiter.address && !Eligible(waiter))) continue;
        if (!oldest || holder.since < oldest->since) oldest = &holder;
    }
    if (!oldest) return never;
    if (now - oldest->since < m_turn) return oldest->since + m_turn;
    oldest->recalled = true;
    oldest->recall->Set();
    waiter.recalled = oldest->id;
    return never;
}
