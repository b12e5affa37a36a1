#pragma once
// The firmware lock's counts as TFTP transfers share them. One address holds at most its share, so
// that a host whose transfers stall cannot take the counts every terminal needs; and while counts
// are short the next one goes to a waiting transfer of the address that holds fewest (first come
// first served only among equals). Counts are held in turns: a transfer that waits recalls the
// count held longest once it has been held for a turn, whatever the pace of its holder's peer; the
// holder gives it back between two waits for its peer and asks again before its next block.
#include "FirmwareLock.h"
#include "platform/Event.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <optional>

class CTftpFirmwareUnits
{
    struct Holder
    {
        uint32_t address = 0;
        std::chrono::steady_clock::time_point since;
        uint64_t id = 0;
        // Set when recalled; none for a count held briefly, which is never recalled.
        std::optional<CEvent> recall;
        bool recalled = false;
    };

public:
    using Turn = std::chrono::milliseconds;
    explicit CTftpFirmwareUnits(int capacity = FirmwareLock::kCounts, Turn turn = Turn(500))
        : m_capacity(capacity), m_turn(turn)
    {
    }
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
        // Signalled once when a transfer that waits recalls the count, its holder having had its
        // turn; an invalid handle (fd -1) for a brief count.
        WaitHandle RecallHandle() const;

    private:
        friend class CTftpFirmwareUnits;
        Unit(CTftpFirmwareUnits& units, std::list<Holder>::iterator holder) : m_units(&units), m_holder(holder) {}
        CTftpFirmwareUnits* m_units = nullptr;
        std::list<Holder>::iterator m_holder;
    };

    // Waits until the deadline (or Stop) for the turn of the address, which holds at most share;
    // an empty unit when none came. A recallable count is given back when recalled; a brief one
    // (a look at the image) is not, and is given back at once.
    Unit Take(uint32_t address, int share, std::chrono::steady_clock::time_point deadline, bool recallable = false);
    // Transfers waiting for a count.
    size_t Waiting() const;
    int HeldBy(uint32_t address) const;
    // Every wait ends, and none starts again.
    void Stop();

private:
    struct Waiter
    {
        uint32_t address;
        int share;
        uint64_t order;
        // The holder this waiter recalled, while it still holds (0: none).
        uint64_t recalled = 0;
    };
    void Give(std::list<Holder>::iterator holder);
    int Held(uint32_t address) const;
    bool Eligible(const Waiter& waiter) const;
    bool HasTurn(const Waiter& waiter) const;
    // Recalls for the waiter the count held longest that it could take once given back, when that
    // count's turn is over; else when to look again.
    std::chrono::steady_clock::time_point Recall(Waiter& waiter, std::chrono::steady_clock::time_point now);

    const int m_capacity;
    const Turn m_turn;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_held = 0;
    std::map<uint32_t, int> m_byAddress;
    std::list<Holder> m_holders;
    uint64_t m_holderIds = 0;
    std::list<Waiter> m_waiters;
    uint64_t m_arrivals = 0;
    bool m_stopped = false;
};
