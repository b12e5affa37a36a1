#include "TftpFirmwareUnits.h"

#include <utility>

CTftpFirmwareUnits::Unit::Unit(Unit&& other) noexcept
    : m_units(std::exchange(other.m_units, nullptr)), m_address(other.m_address)
{
}

CTftpFirmwareUnits::Unit& CTftpFirmwareUnits::Unit::operator=(Unit&& other) noexcept
{
    if (this != &other) {
        Reset();
        m_units = std::exchange(other.m_units, nullptr);
        m_address = other.m_address;
    }
    return *this;
}

void CTftpFirmwareUnits::Unit::Reset()
{
    if (m_units) std::exchange(m_units, nullptr)->Give(m_address);
}

CTftpFirmwareUnits::Unit CTftpFirmwareUnits::Take(uint32_t address, int share,
                                                  std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    const auto me = m_waiters.insert(m_waiters.end(), Waiter{address, share, m_arrivals++});
    const bool granted = m_changed.wait_until(lock, deadline, [&] { return m_stopped || HasTurn(*me); }) && !m_stopped;
    m_waiters.erase(me);
    if (!granted) {
        // Another waiter may have been behind this one.
        m_changed.notify_all();
        return Unit();
    }
    ++m_held;
    ++m_byAddress[address];
    return Unit(*this, address);
}

size_t CTftpFirmwareUnits::Wanting(uint32_t giver) const
{
    std::lock_guard lock(m_mutex);
    size_t count = 0;
    for (const Waiter& waiter : m_waiters) count += waiter.address == giver || Eligible(waiter);
    return count;
}

int CTftpFirmwareUnits::HeldBy(uint32_t address) const
{
    std::lock_guard lock(m_mutex);
    return Held(address);
}

void CTftpFirmwareUnits::Stop()
{
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    m_changed.notify_all();
}

void CTftpFirmwareUnits::Give(uint32_t address)
{
    std::lock_guard lock(m_mutex);
    --m_held;
    if (--m_byAddress[address] <= 0) m_byAddress.erase(address);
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
        if (&other == &waiter || !Eligible(other)) continue;
        const int theirs = Held(other.address);
        if (theirs < mine || (theirs == mine && other.order < waiter.order)) return false;
    }
    return true;
}
