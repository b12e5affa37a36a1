#include "ManagerFixture.h"

#include <chrono>

namespace {

using StoppedThreadsWait = ManagerFixture;
using Clock = std::chrono::steady_clock;

// A restore waits for the threads it stopped before it replaces the database: no longer than they
// take, and no longer than its bound when one is held in a call.
TEST_F(StoppedThreadsWait, EndsWhenTheThreadsHaveEndedOrAtItsBound)
{
    manager.StopThreads(false);
    const std::chrono::seconds never{60};
    auto start = Clock::now();
    manager.WaitForStoppedThreads(never);
    EXPECT_LT(Clock::now() - start, never);

    mail->running = true;
    const std::chrono::milliseconds bound{20};
    start = Clock::now();
    manager.WaitForStoppedThreads(bound);
    EXPECT_GE(Clock::now() - start, bound);
    EXPECT_TRUE(mail->IsRunning());
    manager.StartThreads(false);
}

}  // namespace
