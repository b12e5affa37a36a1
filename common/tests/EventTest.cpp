/*
 * Checks the event class and the wait function built on file descriptors, whose result codes
 * follow the Windows ones. It covers manual and auto reset, which handle is reported when several
 * are signalled, waiting for room in a socket, and failures such as bad or missing descriptors.
 * Tests with threads use bounded waits where a lost wake-up would otherwise hang the run.
 */
#include "platform/Event.h"

#include "NoDescriptorsLeft.h"
#include "platform/UniqueFd.h"
#include "testing/TestTime.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <thread>
#include <vector>

namespace {

TEST(Event, ManualStaysSetUntilResetAutoReleasesOneWaiter)
{
    // The first argument selects manual reset. The optional second one, used further down, creates
    // the event already signalled.
    CEvent manual(true), automatic(false);
    EXPECT_EQ(manual.Wait(0), WAIT_TIMEOUT);
    manual.Set();
    manual.Set();
    EXPECT_EQ(manual.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(manual.Wait(0), WAIT_OBJECT_0);
    manual.Reset();
    EXPECT_FALSE(manual.IsSet());

    automatic.Set();
    automatic.Set();  // setting a signalled event does not count twice
    EXPECT_TRUE(automatic.IsSet());
    EXPECT_EQ(automatic.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(automatic.Wait(0), WAIT_TIMEOUT);
    EXPECT_TRUE(CEvent(false, true).IsSet());
}

TEST(Event, AutoResetWakesExactlyOneOfSeveralWaiters)
{
    CEvent event(false);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            if (event.Wait(WaitBoundMs(30000)) == WAIT_OBJECT_0) ++woken;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    event.Set();
    // One deadline serves all the wokenReach calls below, so the whole test is bounded and not
    // each step separately.
    const auto end = std::chrono::steady_clock::now() + WaitBound(std::chrono::seconds(30));
    const auto wokenReach = [&](int count) {
        while (woken < count && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    wokenReach(1);
    // Gives a second waiter, wrongly released by the same Set, time to show up in the count before
    // it is compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(woken, 1);
    // Each further Set wakes one more, so the rest end without waiting out their bound.
    for (int count = 2; count <= 4; ++count) {
        event.Set();
        wokenReach(count);
    }
    for (auto& w : waiters) w.join();
}

TEST(Wait, MultipleObjectsReportsTheFirstSignalledOrTheFailure)
{
    CEvent a(true), b(false), c(true);
    const WaitHandle handles[] = {a.GetHandle(), b.GetHandle(), c.GetHandle()};
    EXPECT_EQ(WaitForMultipleObjects(handles, 0), WAIT_TIMEOUT);
    c.Set();
    b.Set();
    // Both b and c are signalled and the lower index wins. Taking b resets it, so the next wait
    // reports c, which is manual and stays set.
    EXPECT_EQ(WaitForMultipleObjects(handles, INFINITE), 1);
    EXPECT_EQ(WaitForMultipleObjects(handles, INFINITE), 2) << "the auto-reset event was consumed";

    const WaitHandle bad[] = {a.GetHandle(), {999999, false}};
    EXPECT_EQ(WaitForMultipleObjects(bad, 10), WAIT_FAILED);
    // No handle here is signalled, so an accepted call would time out. WAIT_FAILED shows that one
    // handle over the limit is refused.
    std::vector<WaitHandle> tooMany(MAXIMUM_WAIT_OBJECTS + 1, a.GetHandle());
    EXPECT_EQ(WaitForMultipleObjects(tooMany, 0), WAIT_FAILED);
}

// A socket marked writable is signalled while it can take bytes, and not while its buffer is full,
// even when bytes are waiting to be read from it.
TEST(Wait, AWritableSocketIsSignalledOnlyWhileItHasRoom)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
    // These take ownership of the two descriptors and close them at the end of the test, also when
    // an assertion leaves early.
    const CUniqueFd near(pair[0]), far(pair[1]);
    CEvent never(true);
    const WaitHandle handles[] = {never.GetHandle(), {near.Get(), false, true}};
    EXPECT_EQ(WaitForMultipleObjects(handles, 0), 1);

    const std::vector<char> chunk(4096, 'x');
    // The socket does not block, so this loop ends with EAGAIN once the buffer is full.
    while (send(near.Get(), chunk.data(), chunk.size(), 0) > 0) {}
    ASSERT_EQ(errno, EAGAIN);
    // Puts a byte on the near side to be read. The wait must still time out, because readable data
    // must not count as room to write.
    ASSERT_EQ(send(far.Get(), "r", 1, 0), 1);
    EXPECT_EQ(WaitForMultipleObjects(handles, 20), WAIT_TIMEOUT);

    std::vector<char> sink(1 << 16);
    // Emptying the far side frees the near side's buffer, and the handle is signalled again.
    while (recv(far.Get(), sink.data(), sink.size(), 0) > 0) {}
    EXPECT_EQ(WaitForMultipleObjects(handles, 1000), 1);
}

TEST(Wait, AnEventWithoutDescriptorFailsEveryWait)
{
    std::optional<CEvent> broken;
    {
        // Descriptors run out only inside this scope. The optional lets the event created there
        // outlive it, while the good event below is created once descriptors are available again.
        NoDescriptorsLeft exhausted;
        broken.emplace(true, true);
    }
    ASSERT_FALSE(broken->IsValid());
    EXPECT_EQ(broken->GetError(), EMFILE);
    CEvent good(true);
    const WaitHandle handles[] = {good.GetHandle(), broken->GetHandle()};
    // The event was created as signalled, yet without a descriptor it reports failure and neither
    // success nor a timeout.
    EXPECT_EQ(broken->Wait(0), WAIT_FAILED);
    EXPECT_EQ(broken->Wait(INFINITE), WAIT_FAILED) << "no wait for ever on a handle poll skips";
    EXPECT_EQ(WaitForMultipleObjects(handles, 20), WAIT_FAILED);
}

TEST(Wait, TimesOutAfterTheGivenTimeAndWakesOnASetFromAnotherThread)
{
    CEvent event(true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(event.Wait(30), WAIT_TIMEOUT);
    // Only the lower bound is checked, since a busy machine may wake the thread much later.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        event.Set();
    });
    EXPECT_EQ(event.Wait(INFINITE), WAIT_OBJECT_0);
    setter.join();
}

}  // namespace
