#pragma once
// The firmware lock's counts as TFTP transfers share them. One address holds at most its share, so
// that a host whose transfers stall cannot take the counts every terminal needs; and while counts
// are short the next one goes to a waiting transfer of the address that holds fewest (first come
// first served only among equals). A transfer whose peer has stalled gives its count back when
// another transfer could use it, and asks again once its peer moves on.
#include "FirmwareLock.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>

class CTftpFirmwareUnits
{
public:
    explicit CTftpFirmwareUnits(int capacity = FirmwareLock::kCounts) : m_capacity(capacity) {}
    CTftpFirmwareUnits(const CTftpFirmwareUnits&) = delete;
    CTftpFirmwareUnits& operator=(const CTftpFirmwareUnits&) = delete;

    // One count's right, given back when destroyed or reset.
    class Unit
    {
    public:
        Unit() = default;
        Unit(Unit&& other) noexcept;
        Unit& operator=(Unit&& other) noexcept;
        ~Unit() { Reset(); }
        explicit operator bool() const { return m_units != nullptr; }
        void Reset();

    private:
        friend class CTftpFirmwareUnits;
        Unit(CTftpFirmwareUnits& units, uint32_t address) : m_units(&units), m_address(address) {}
        CTftpFirmwareUnits* m_units = nullptr;
        uint32_t m_address = 0;
    };

    // Waits until the deadline (or Stop) for the turn of the address, which holds at most share;
    // an empty unit when none came.
    Unit Take(uint32_t address, int share, std::chrono::steady_clock::time_point deadline);
    // The transfers waiting that a count the address gives back would serve: those of the address
    // itself, and those of others not held back by their share.
    size_t Wanting(uint32_t giver) const;
    int HeldBy(uint32_t address) const;
    // Every wait ends, and none starts again.
    void Stop();

private:
    struct Waiter
    {
        uint32_t address;
        int share;
        uint64_t order;
    };
    void Give(uint32_t address);
    int Held(uint32_t address) const;
    bool Eligible(const Waiter& waiter) const;
    bool HasTurn(const Waiter& waiter) const;

    const int m_capacity;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_held = 0;
    std::map<uint32_t, int> m_byAddress;
    std::list<Waiter> m_waiters;
    uint64_t m_arrivals = 0;
    bool m_stopped = false;
};
