// The firmware lock's counts among TFTP transfers: while they are short, each count given back goes
// to the address that holds fewest, no address takes more than its share, and a waiter recalls the
// count held longest once its turn is over.
#include "TftpFirmwareUnits.h"
#include "TftpFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

class CWaiters
{
public:
    explicit CWaiters(CTftpFirmwareUnits& units) : m_units(units) {}
    ~CWaiters()
    {
        m_units.Stop();
        for (std::thread& thread : m_threads) thread.join();
    }
    // A transfer of the address waits for a count and keeps it until the waiters go.
    void Add(uint32_t address, int share)
    {
        m_threads.emplace_back([this, address, share] {
            CTftpFirmwareUnits::Unit unit = m_units.Take(address, share, std::chrono::steady_clock::now() + HangBound());
            if (!unit) return;
            std::lock_guard lock(m_mutex);
            m_granted.push_back(address);
            m_held.push_back(std::move(unit));
        });
    }
    std::vector<uint32_t> Granted()
    {
        std::lock_guard lock(m_mutex);
        return m_granted;
    }
    bool WaitForGrants(size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + HangBound();
        while (Granted().size() < count && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
        return Granted().size() >= count;
    }

private:
    CTftpFirmwareUnits& m_units;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::vector<uint32_t> m_granted;
    std::vector<CTftpFirmwareUnits::Unit> m_held;
};

TEST(TftpFirmwareUnits, ACountGivenBackGoesToTheAddressHoldingFewest)
{
    constexpr uint32_t kA = 1, kB = 2, kC = 3;
    CTftpFirmwareUnits units(3);
    const auto now = std::chrono::steady_clock::now;
    std::vector<CTftpFirmwareUnits::Unit> held;
    for (int i = 0; i < 3; ++i) held.push_back(units.Take(kA, 10, now() + 1s));
    ASSERT_TRUE(held[0] && held[1] && held[2]);
    CWaiters waiters(units);
    // A, holding every count, asks first, then B, then C: each count A gives back goes to whoever
    // holds fewest then, the earlier asker among equals.
    for (uint32_t address : {kA, kB, kC}) {
        const size_t before = units.Waiting();
        waiters.Add(address, 10);
        // Each is waiting before the next asks.
        const auto deadline = now() + HangBound();
        while (units.Waiting() == before && now() < deadline) std::this_thread::sleep_for(1ms);
        ASSERT_EQ(units.Waiting(), before + 1);
    }
    EXPECT_TRUE(waiters.Granted().empty());
    for (size_t given = 1; given <= 3; ++given) {
        held[given - 1].Reset();
        ASSERT_TRUE(waiters.WaitForGrants(given));
    }
    EXPECT_EQ(waiters.Granted(), (std::vector<uint32_t>{kB, kC, kA}));
}

TEST(TftpFirmwareUnits, AnAddressAtItsShareWaitsWhileCountsAreFree)
{
    CTftpFirmwareUnits units(100);
    const auto soon = [] { return std::chrono::steady_clock::now() + 50ms; };
    CTftpFirmwareUnits::Unit first = units.Take(7, 2, soon()), second = units.Take(7, 2, soon());
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(units.Take(7, 2, soon()));
    EXPECT_TRUE(units.Take(8, 2, soon()));
    EXPECT_EQ(units.HeldBy(7), 2);
    {
        // Held back by its share, it is served by a count of its own address only.
        CWaiters waiters(units);
        waiters.Add(7, 2);
        const auto deadline = std::chrono::steady_clock::now() + HangBound();
        while (units.Waiting() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
        ASSERT_EQ(units.Waiting(), 1u);
        first.Reset();
        ASSERT_TRUE(waiters.WaitForGrants(1));
        EXPECT_EQ(units.HeldBy(7), 2);
    }
}

bool Signalled(const CTftpFirmwareUnits::Unit& unit, std::chrono::milliseconds within)
{
    return WaitForSingleObject(unit.RecallHandle(), int(within.count())) == WAIT_OBJECT_0;
}

// Every count held: a waiter recalls the recallable count held longest, not before its turn is
// over, and only one it could take once given back (held back by its share, one of its own
// address); it gets that count. A brief count (a look at the image) is never recalled.
TEST(TftpFirmwareUnits, AWaiterRecallsTheCountHeldLongestOnceItsTurnIsOver)
{
    constexpr uint32_t kA = 1, kB = 2, kC = 3, kD = 4;
    const auto turn = std::chrono::duration_cast<std::chrono::milliseconds>(TestTime(100ms));
    CTftpFirmwareUnits units(4, turn);
    const auto now = std::chrono::steady_clock::now;
    const auto taken = now();
    const CTftpFirmwareUnits::Unit brief = units.Take(kC, 2, now() + 1s);
    CTftpFirmwareUnits::Unit a = units.Take(kA, 2, now() + 1s, true);
    std::this_thread::sleep_for(5ms);
    CTftpFirmwareUnits::Unit b1 = units.Take(kB, 2, now() + 1s, true), b2 = units.Take(kB, 2, now() + 1s, true);
    ASSERT_TRUE(brief && a && b1 && b2);
    EXPECT_LT(brief.RecallHandle().fd, 0);
    CWaiters waiters(units);
    // B holds its share: only a count of B serves its waiter, and b1 is the older of those.
    waiters.Add(kB, 2);
    ASSERT_TRUE(Signalled(b1, HangBound()));
    EXPECT_GE(now() - taken, turn);
    EXPECT_FALSE(Signalled(a, 0ms));
    EXPECT_FALSE(Signalled(b2, 0ms));
    b1.Reset();
    ASSERT_TRUE(waiters.WaitForGrants(1));
    // D holds nothing: the recallable count held longest, A's, is recalled for it at once.
    waiters.Add(kD, 2);
    ASSERT_TRUE(Signalled(a, HangBound()));
    EXPECT_FALSE(Signalled(b2, 0ms));
    a.Reset();
    ASSERT_TRUE(waiters.WaitForGrants(2));
    EXPECT_EQ(waiters.Granted(), (std::vector<uint32_t>{kB, kD}));
}

}  // namespace
