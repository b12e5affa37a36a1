/*
 * Checks how changes in a database turn into messages on a queue, and how batches fold them into
 * one. The fixture registers its queue through SetBrevaneWindow, and Taken empties it, so a count
 * covers just what was posted since the last look. DeferChangeNotify(false) opens a level and
 * DeferChangeNotify(true) closes one; the post waits for the outermost close.
 */
#include "BVDB.h"
#include "BVDBTestSupport.h"
#include "BrevaneWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

// Stands in for the server core's window: a queue owned by the test thread.
class ServerCoreQueue : public ::testing::Test
{
protected:
    void SetUp() override
    {
        queue = CMessageQueue::Create([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
        ASSERT_TRUE(queue);
        SetBrevaneWindow(queue);
    }
    void TearDown() override
    {
        // Unregistered before it is closed, so that no notification can be sent to a closed queue.
        SetBrevaneWindow(nullptr);
        queue->Close();
    }

    std::vector<MSG> Taken()
    {
        std::vector<MSG> messages;
        MSG msg;
        while (queue->PeekMessage(msg)) messages.push_back(msg);
        return messages;
    }

    std::shared_ptr<CMessageQueue> queue;
    CBVDB db;
};

TEST_F(ServerCoreQueue, EachChangeOutsideABatchPostsOneNotification)
{
    db.NotifyChange();
    db.NotifyChange();
    const std::vector<MSG> messages = Taken();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].message, WM_USER + 101);
    EXPECT_EQ(messages[0].wParam, 0u);
    EXPECT_EQ(messages[0].lParam, 0);
}

TEST_F(ServerCoreQueue, NestedBatchesPostOnceAtTheOutermostClose)
{
    db.DeferChangeNotify(false);
    db.DeferChangeNotify(false);
    for (int i = 0; i < 5; ++i) db.NotifyChange();
    db.DeferChangeNotify(true);
    EXPECT_TRUE(Taken().empty());
    db.DeferChangeNotify(true);
    EXPECT_EQ(Taken().size(), 1u);

    // An unmatched close with nothing counted posts nothing, and leaves no level open.
    db.DeferChangeNotify(true);
    EXPECT_TRUE(Taken().empty());
    db.NotifyChange();
    EXPECT_EQ(Taken().size(), 1u);
}

TEST_F(ServerCoreQueue, ChangesFromSeveralThreadsInOneBatchPostOnce)
{
    // Opened before the threads start and closed after they are joined, so the 4 x 100 changes
    // fall inside one batch.
    db.DeferChangeNotify(false);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this] {
            for (int i = 0; i < 100; ++i) db.NotifyChange();
        });
    for (std::thread& t : threads) t.join();
    db.DeferChangeNotify(true);
    EXPECT_EQ(Taken().size(), 1u);
}

TEST_F(ServerCoreQueue, WritesThroughTheDatabaseNotify)
{
    CScratchDir dir;
    db.SetFileName(dir.File("Corviskline.db"));
    ASSERT_EQ(db.Open(), 0);
    // The two inserts go in one call and give one notification, not one per row.
    EXPECT_EQ(db.ExecuteBatch({"INSERT INTO Tree VALUES (1, 0)", "INSERT INTO Tree VALUES (2, 1)"}), SQLITE_OK);
    EXPECT_EQ(Taken().size(), 1u);
}

TEST_F(ServerCoreQueue, WithoutARegisteredQueueTheNotificationIsDropped)
{
    SetBrevaneWindow(nullptr);
    db.NotifyChange();
    db.DeferChangeNotify(false);
    db.NotifyChange();
    db.DeferChangeNotify(true);
    // The queue returns after the batch has closed: an empty result shows that the notifications
    // were dropped, not kept for the next queue.
    SetBrevaneWindow(queue);
    EXPECT_TRUE(Taken().empty());
}

}  // namespace
