/*
 * Checks how a change table handed to CLocalCallback reaches its listeners: as a direct call on
 * the registering thread, as a count on an event, or as a message posted to another thread's
 * queue. The tests register listeners, dispatch a table, then check deliveries and the
 * registrations that remain. ListenerThread runs a real queue on its own thread and shares its
 * lists with the test under a mutex. Posted records arrive later, so WaitFor has to come before
 * they are checked.
 */
#include "ChangeTables.h"
#include "LocalCallback.h"
#include "testing/TestTime.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>

namespace {

struct Received
{
    std::vector<dbchanged_data> records;
    void Take(const dbchanged_data& change) { records.push_back(change); }
};

// Takes the number of sets from the eight-byte counter behind the event's descriptor. A failed
// read returns -1, which as an unsigned value differs from 8, so it gives 0, as does a short read.
uint64_t ReadCount(const CEvent& event)
{
    uint64_t count = 0;
    return read(event.GetHandle().fd, &count, sizeof count) == sizeof count ? count : 0;
}

// A listener thread with a queue of its own, which keeps what is posted to it.
class ListenerThread
{
public:
    ListenerThread()
    {
        m_thread = std::thread([this] {
            auto queue = CMessageQueue::Create([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
            {
                // Queue and id are published together and the constructor waits for the queue, so
                // Id and Queue return final values without taking the lock.
                std::lock_guard lock(m_mutex);
                m_queue = queue;
                m_id = gettid();
            }
            m_ready.notify_all();
            MSG msg;
            while (queue->GetMessage(msg)) {
                // The message carries a heap record that the receiver owns, so it is freed here
                // once copied. WM_QUIT ends the loop first, so its zero lParam is not
                // dereferenced.
                std::unique_ptr<dbchanged_data> record(reinterpret_cast<dbchanged_data*>(msg.lParam));
                std::lock_guard lock(m_mutex);
                // Both lists grow under one lock, so once WaitFor sees a record, Messages holds
                // its number at the same index.
                m_messages.push_back(msg.message);
                m_records.push_back(*record);
            }
            queue->Close();
        });
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this] { return m_queue != nullptr; });
    }
    ~ListenerThread() { End(); }
    void End()
    {
        // A thread already joined is left alone, so a test can end the listener early and the
        // destructor can call this again.
        if (!m_thread.joinable()) return;
        m_queue->Post(WM_QUIT, 0, 0);
        m_thread.join();
    }
    pid_t Id() const { return m_id; }
    std::shared_ptr<CMessageQueue> Queue() const { return m_queue; }
    // Polls every 5 ms and at the deadline returns what has arrived, possibly fewer than count, so
    // callers must check the size before indexing.
    std::vector<dbchanged_data> WaitFor(size_t count)
    {
        const auto end = std::chrono::steady_clock::now() + WaitBound(std::chrono::seconds(3));
        while (std::chrono::steady_clock::now() < end) {
            {
                std::lock_guard lock(m_mutex);
                if (m_records.size() >= count) return m_records;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::lock_guard lock(m_mutex);
        return m_records;
    }
    std::vector<UINT> Messages()
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::shared_ptr<CMessageQueue> m_queue;
    pid_t m_id = 0;
    std::vector<dbchanged_data> m_records;
    std::vector<UINT> m_messages;
    std::thread m_thread;
};

TEST(LocalCallback, TheRegisteringThreadIsCalledDirectlyWithWholeRecords)
{
    CLocalCallback registry;
    Received all, terminals;
    const pid_t self = gettid();
    registry.RegisterThread(self, [&](const dbchanged_data& c) { all.Take(c); }, "");
    registry.RegisterThread(self, [&](const dbchanged_data& c) { terminals.Take(c); }, "Terminals");

    // The empty table name matches all three rows. Terminals matches only row 7, because the
    // comparison is case-sensitive and row 8 says terminals.
    registry.DispatchChanges(MakeChangeTable({
        {"Terminals", 7, "update", {"TerminalId", "3", "Attribute", "Name", "Value", "Press 4"}, 0, "alice"},
        {"terminals", 8, "insert", {"TerminalId", "4"}},
        {"Nobody", 9, "delete", {}},
    }));

    ASSERT_EQ(all.records.size(), 3u);
    ASSERT_EQ(terminals.records.size(), 1u);
    const dbchanged_data& first = terminals.records[0];
    EXPECT_EQ(first.table, "Terminals");
    EXPECT_EQ(first.rowkey, 7);
    EXPECT_EQ(first.operation, "update");
    EXPECT_EQ(first.user, "alice");
    ASSERT_EQ(first.data.size(), 4u);
    EXPECT_EQ(first.data[1].GetName(), "Attribute");
    EXPECT_EQ(first.data[1].GetString(), "Name");
    EXPECT_EQ(first.data[2].GetString(), "Press 4");
    // The record has four data slots however few the row fills: three pairs leave the last one
    // unnamed, and row 8 with one pair still has four.
    EXPECT_EQ(first.data[3].GetName(), "");
    EXPECT_EQ(all.records[1].table, "terminals");
    EXPECT_EQ(all.records[1].data.size(), 4u);
}

TEST(LocalCallback, EventsAreSetOncePerMatchingRow)
{
    CLocalCallback registry;
    auto commands = std::make_shared<CEvent>(false);
    auto everything = std::make_shared<CEvent>(false);
    registry.RegisterEvent(commands, "TerminalCommands");
    registry.RegisterEvent(everything, "");
    registry.DispatchChanges(MakeChangeTable({{"TerminalCommands", 1, "insert"},
                                              {"TerminalCommands", 2, "insert"},
                                              {"Users", 5, "update"},
                                              {"TerminalCommands", 3, "insert"}}));
    EXPECT_EQ(ReadCount(*commands), 3u);
    EXPECT_EQ(ReadCount(*everything), 4u);

    // A destroyed event is a failed delivery: its registration goes.
    everything.reset();
    registry.DispatchChanges(MakeChangeTable({{"Users", 5, "update"}}));
    EXPECT_EQ(registry.CountRegistrations(), 1u);
    registry.UnregisterEvent(commands.get());
    EXPECT_EQ(registry.CountRegistrations(), 0u);
}

TEST(LocalCallback, OtherThreadsAndWindowsGetPostedRecordsAndEndedOnesAreDropped)
{
    CLocalCallback registry;
    ListenerThread ended, alive, window;
    registry.RegisterThread(ended.Id(), nullptr, "Terminals");
    registry.RegisterThread(alive.Id(), [](const dbchanged_data&) { FAIL() << "called on the wrong thread"; },
                            "Terminals");
    registry.RegisterWindow(window.Queue(), WM_USER + 1, "VMServer");
    registry.RegisterWindow(window.Queue(), WM_USER + 1, "VMHost");
    ended.End();

    // Row 1 cannot be delivered to the ended thread, which leaves 3 of 4 registrations. The window
    // gets its records in row order, VMHost before VMServer, although VMServer was registered
    // first.
    registry.DispatchChanges(MakeChangeTable({{"Terminals", 1}, {"VMHost", 2}, {"VMServer", 3}, {"Terminals", 4}}));
    const auto records = alive.WaitFor(2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].rowkey, 1);
    EXPECT_EQ(records[1].rowkey, 4);
    EXPECT_EQ(alive.Messages()[0], WM_TABLE_CHANGED);
    const auto posted = window.WaitFor(2);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].table, "VMHost");
    EXPECT_EQ(posted[1].table, "VMServer");
    EXPECT_EQ(window.Messages()[0], WM_USER + 1);
    // The ended thread's registration went with the first row it missed.
    EXPECT_EQ(registry.CountRegistrations(), 3u);

    // A window that closed is removed too; a table-wise removal takes only that table.
    registry.UnregisterWindowTable(window.Queue().get(), WM_USER + 1, "VMHost");
    EXPECT_EQ(registry.CountRegistrations(), 2u);
    window.End();
    registry.DispatchChanges(MakeChangeTable({{"VMServer", 5}}));
    EXPECT_EQ(registry.CountRegistrations(), 1u);
    registry.UnregisterThreadTable(alive.Id(), "Terminals");
    EXPECT_EQ(registry.CountRegistrations(), 0u);
}

TEST(LocalCallback, AListenerThatThrowsCostsTheOthersNothing)
{
    CLocalCallback registry;
    Received later;
    registry.RegisterThread(gettid(), [](const dbchanged_data&) { throw std::runtime_error("listener fault"); }, "");
    registry.RegisterThread(gettid(), [&](const dbchanged_data& c) { later.Take(c); }, "");
    // The direct call may change the registry from inside the dispatch.
    registry.RegisterThread(gettid(), [&](const dbchanged_data&) { registry.UnregisterThreadTable(gettid(), "Once"); },
                            "Once");
    // The throw does not keep a row from the next listener, which gets all 3. The first Once row
    // removes the Once registration while the throwing listener keeps its own, so 3 registrations
    // become 2.
    registry.DispatchChanges(MakeChangeTable({{"Once", 1}, {"Once", 2}, {"Users", 3}}));
    EXPECT_EQ(later.records.size(), 3u);
    EXPECT_EQ(registry.CountRegistrations(), 2u);
}

}  // namespace
