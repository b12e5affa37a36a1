/*
 * Tests the table that ties wait handles to callbacks, first directly and then inside the thread
 * that waits on it. The callbacks append to a global list under a mutex, since they run on the
 * manager's thread while the test reads from its own. Tests signal events, wait for the expected
 * number of calls and then compare descriptor, parameter and thread. The fixture empties the list
 * before each test because it outlives them.
 */
#include "EventManagerThread.h"
#include "LogFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

struct Call
{
    int fd;
    void* parameter;
    pid_t thread;
};

std::mutex g_callsMutex;
std::vector<Call> g_calls;

void Record(const WaitHandle& handle, void* parameter)
{
    std::lock_guard lock(g_callsMutex);
    g_calls.push_back({handle.fd, parameter, gettid()});
}

void Other(const WaitHandle&, void*) {}
void Throws(const WaitHandle&, void*) { throw std::runtime_error("callback failed"); }

// Polls about once a millisecond, up to 2000 times, and returns as soon as enough calls are
// recorded. On a timeout it returns what there is, so callers must check the size before indexing.
std::vector<Call> WaitForCalls(size_t count)
{
    for (int i = 0; i < 2000; ++i)
    {
        {
            std::lock_guard lock(g_callsMutex);
            if (g_calls.size() >= count) return g_calls;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard lock(g_callsMutex);
    return g_calls;
}

class EventManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::lock_guard lock(g_callsMutex);
        g_calls.clear();
        // These are auto-reset events, so one Set leads to one callback and the handle does not
        // stay signalled.
        for (int i = 0; i < CEventManager::MAX_HANDLES; ++i) m_events.push_back(std::make_unique<CEvent>(false));
    }
    // The address differs for each index, so the pointer a callback receives tells which entry it
    // was registered with.
    void* Param(int i) { return &m_params[static_cast<size_t>(i)]; }

    std::vector<std::unique_ptr<CEvent>> m_events;
    int m_params[CEventManager::MAX_HANDLES] = {};
};

TEST_F(EventManagerTest, TableHoldsSixtyThreeEntriesInRegistrationOrder)
{
    CEventManager manager;
    for (int i = 0; i < CEventManager::MAX_HANDLES; ++i)
        ASSERT_TRUE(manager.AddHandle(m_events[i]->GetHandle(), i == 1 ? Other : Record, Param(i)));
    CEvent extra(false);
    EXPECT_FALSE(manager.AddHandle(extra.GetHandle(), Record, nullptr));
    manager.RemoveHandle(m_events[0]->GetHandle());
    manager.RemoveHandle(extra.GetHandle());  // unknown: nothing changes
    EXPECT_EQ(manager.GetCount(), CEventManager::MAX_HANDLES - 1);
    // With entry 0 gone, the old entry 1 (Other) sits at index 0 and the old entry 2 at index 1.
    // The last slot is free again, which lets the extra handle in below.
    EXPECT_EQ(manager.GetCallback(0), &Other) << "later entries moved down";
    EXPECT_EQ(manager.GetCallback(1), &Record);
    EXPECT_EQ(manager.GetCallback(CEventManager::MAX_HANDLES - 1), nullptr);
    EXPECT_EQ(manager.GetCallback(-1), nullptr);
    EXPECT_TRUE(manager.AddHandle(extra.GetHandle(), Record, nullptr));

    // Index 1 now means the third registration, so event 2 and its own parameter must arrive
    // together.
    manager.Dispatch(1);
    manager.Dispatch(CEventManager::MAX_HANDLES);  // outside: nothing
    const auto calls = WaitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].fd, m_events[2]->GetHandle().fd);
    EXPECT_EQ(calls[0].parameter, Param(2));
}

TEST_F(EventManagerTest, ThreadRunsTheSignalledEntrysCallbackWithItsParameter)
{
    CEventManagerThread thread;
    for (int i = 0; i < CEventManager::MAX_HANDLES; ++i)
        ASSERT_TRUE(thread.AddHandle(m_events[i]->GetHandle(), i == 5 ? Throws : Record, Param(i)));
    thread.RemoveHandle(m_events[0]->GetHandle());
    thread.RemoveHandle(m_events[30]->GetHandle());
    thread.Start(true);

    // Of these six, 0 and 30 were removed and 5 throws without recording anything. That leaves 1,
    // 31 and 62, hence three calls.
    for (int i : {0, 5, 1, 31, 62, 30}) m_events[i]->Set();
    const auto calls = WaitForCalls(3);
    ASSERT_EQ(calls.size(), 3u) << "removed handles are not served; a throwing callback is survived";
    // Keyed by descriptor, because the order in which the three were served is not part of the
    // check.
    std::map<int, void*> seen;
    for (const auto& call : calls)
    {
        seen[call.fd] = call.parameter;
        EXPECT_EQ(call.thread, thread.GetThreadId());
    }
    for (int i : {1, 31, 62}) EXPECT_EQ(seen[m_events[i]->GetHandle().fd], Param(i)) << i;

    for (int i : {0, 30, 2}) m_events[i]->Set();
    // The list is read straight after this returns, without polling. That works only because event
    // 2, set before the message was sent, is served before the message is answered.
    EXPECT_EQ(thread.SendMessage(WM_USER + 9, 0, 0), 0) << "messages are served beside the handles";
    std::vector<Call> served;
    {
        std::lock_guard lock(g_callsMutex);
        served = g_calls;
    }
    ASSERT_EQ(served.size(), 4u) << "a handle signalled before a message is served before it, removed ones never";
    EXPECT_EQ(served[3].fd, m_events[2]->GetHandle().fd);
    thread.Stop();
    EXPECT_FALSE(thread.IsRunning());
}

TEST_F(EventManagerTest, InvalidHandleIsDroppedInsteadOfSpinning)
{
    const auto dir = std::filesystem::temp_directory_path() / ("eventmanager_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string pattern = GetLogFile().GetFileNamePattern();
    // Sends whatever is logged during this test to a scratch folder that is deleted at the end.
    GetLogFile().SetFileNamePattern((dir / "log.txt").string());

    CEventManagerThread thread;
    // Descriptor 1048576 is not open, so waiting on it cannot succeed. If the entry stayed in the
    // table, the wait would fail again on every round and the good handle behind it would not be
    // served.
    ASSERT_TRUE(thread.AddHandle({1 << 20, false}, Record, nullptr));
    ASSERT_TRUE(thread.AddHandle(m_events[0]->GetHandle(), Record, Param(0)));
    thread.Start(true);
    m_events[0]->Set();
    const auto calls = WaitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].parameter, Param(0));
    EXPECT_EQ(thread.GetManager().GetCount(), 1);
    thread.Stop();

    // The log is closed and its old pattern restored before the folder goes, so later tests do not
    // write to a deleted place.
    GetLogFile().Close();
    GetLogFile().SetFileNamePattern(pattern);
    std::filesystem::remove_all(dir);
}

}  // namespace
