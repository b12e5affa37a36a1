/*
 * Drives message queues that each belong to the thread that created them: posted messages wait
 * until the owner fetches them, while a Send from another thread blocks until the owner's handler
 * has answered or the Send has failed. QueueThread supplies an owner that fetches and dispatches
 * until WM_QUIT; other tests create the queue on the test thread and fetch by hand. Where several
 * threads take part, events and futures bring them to a known point before the next step, so the
 * order of those calls matters.
 */
#include "platform/MessageQueue.h"

#include "platform/Event.h"
#include "testing/TestTime.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// A queue served by its own thread until WM_QUIT.
struct QueueThread
{
    // The queue is created on the new thread because that makes this thread its owner. Waiting for
    // the future means queue is set before a test can use it, and the handler is captured by copy
    // because the thread outlives the parameter.
    explicit QueueThread(CMessageQueue::Handler handler)
    {
        std::promise<std::shared_ptr<CMessageQueue>> made;
        thread = std::thread([&, handler] {
            auto own = CMessageQueue::Create(handler);
            made.set_value(own);
            for (MSG msg; own->GetMessage(msg);) own->DispatchMessage(msg);
            own->Close();
        });
        queue = made.get_future().get();
    }
    // WM_QUIT makes GetMessage return false, which ends the loop so that the join can finish. If a
    // test has already closed the queue, the Post is refused and the join relies on GetMessage
    // ending the loop for a closed queue.
    ~QueueThread()
    {
        queue->Post(WM_QUIT, 0, 0);
        thread.join();
    }
    std::shared_ptr<CMessageQueue> queue;
    std::thread thread;
};

TEST(MessageQueue, SendRunsOnTheOwnerAndReturnsItsResult)
{
    // A plain variable is enough: the handler writes it before Send returns, and the test reads it
    // afterwards.
    pid_t ranOn = 0;
    QueueThread owner([&](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        ranOn = gettid();
        return message == WM_USER + 5 ? static_cast<LRESULT>(wParam) + lParam : -1;
    });
    EXPECT_EQ(owner.queue->Send(WM_USER + 5, 40, 2), 42);
    EXPECT_EQ(ranOn, owner.queue->GetOwnerThreadId());
    EXPECT_NE(ranOn, gettid());
    EXPECT_EQ(CMessageQueue::ForThread(ranOn), owner.queue);
}

// The early answer 7 releases the sender, and the handler's own return value 9 is then dropped.
// Calls to ReplyMessage succeed only on a thread that is serving a Send not yet answered.
TEST(MessageQueue, AHandlerMayAnswerASendBeforeItEnds)
{
    std::atomic<bool> finish{false};
    std::atomic<bool> handlerEnded{false};
    QueueThread owner([&](UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message != WM_USER) return 0;
        EXPECT_TRUE(CMessageQueue::ReplyMessage(7));
        EXPECT_FALSE(CMessageQueue::ReplyMessage(8)) << "one answer per Send";
        while (!finish) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        handlerEnded = true;
        return 9;
    });
    EXPECT_EQ(owner.queue->Send(WM_USER, 0, 0), 7) << "the sender goes on while the handler still runs";
    EXPECT_FALSE(handlerEnded);
    finish = true;
    EXPECT_FALSE(CMessageQueue::ReplyMessage(1)) << "no Send is served on this thread";
    // The owner serves this Send only after the previous handler has returned, so handlerEnded
    // must be true once it is answered.
    EXPECT_EQ(owner.queue->Send(WM_USER + 1, 0, 0), 0);
    EXPECT_TRUE(handlerEnded);
}

// The owner cannot wait for itself to fetch the request, so the handler is called directly and no
// message loop is needed.
TEST(MessageQueue, SendFromTheOwnerRunsInline)
{
    int calls = 0;
    auto queue = CMessageQueue::Create([&](UINT, WPARAM wParam, LPARAM) -> LRESULT {
        ++calls;
        return static_cast<LRESULT>(wParam);
    });
    ASSERT_TRUE(queue);
    EXPECT_EQ(queue->Send(WM_USER, 9, 0), 9);
    EXPECT_EQ(calls, 1);
    queue->Close();
    EXPECT_EQ(queue->Send(WM_USER, 9, 0), std::nullopt);
}

// From inside a handler: waits until another thread's Send is queued at the handler's own queue.
void WaitForQueuedSend()
{
    const auto own = CMessageQueue::ForThread(gettid());
    ASSERT_TRUE(own);
    // With no handles given, 0 stands for input. The last argument makes a waiting Send count as
    // input, and the wait leaves it in the queue unserved.
    ASSERT_EQ(own->WaitForInput({}, INFINITE, true), 0);
}

TEST(MessageQueue, ClosedQueueRefusesAndFailsWaitingSends)
{
    CEvent entered(true), secondQueued(true), release(true);
    auto queue = std::make_unique<QueueThread>([&](UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_USER + 1)
        {
            entered.Set();
            WaitForQueuedSend();
            secondQueued.Set();
            release.Wait(INFINITE);
        }
        return 1;
    });
    // Each Send blocks its caller, so both run on threads of their own while the test thread
    // steers the order.
    auto first = std::async(std::launch::async, [&] { return queue->queue->Send(WM_USER + 1, 0, 0); });
    ASSERT_EQ(entered.Wait(WaitBoundMs(5000)), WAIT_OBJECT_0);
    auto second = std::async(std::launch::async, [&] { return queue->queue->Send(WM_USER + 2, 0, 0); });
    ASSERT_EQ(secondQueued.Wait(WaitBoundMs(5000)), WAIT_OBJECT_0);
    queue->queue->Close();
    // Checked before release is set: the waiting Send must fail at once, while the owner is still
    // busy in the handler for the first one.
    EXPECT_EQ(second.get(), std::nullopt) << "a waiting Send fails when its queue closes";
    release.Set();
    EXPECT_EQ(first.get(), 1) << "the Send being served still gets its result";
    EXPECT_FALSE(queue->queue->Post(WM_USER, 0, 0));
    EXPECT_EQ(queue->queue->Send(WM_USER, 0, 0), std::nullopt);
    EXPECT_FALSE(queue->queue->SetTimer(1, 10));
    EXPECT_FALSE(PostThreadMessage(queue->queue->GetOwnerThreadId(), WM_USER, 0, 0));
}

TEST(MessageQueue, AHandlerThatThrowsFailsItsSendAndLeavesNoRequestQueuedElsewhere)
{
    // B is busy while A waits in a Send to B; a Send to A that A serves meanwhile throws.
    CEvent bBusy(true), aQueuedAtB(true), releaseB(true), aDone(true);
    std::vector<UINT> servedByB;
    QueueThread b([&](UINT message, WPARAM, LPARAM) -> LRESULT {
        servedByB.push_back(message);
        if (message == WM_USER + 1)
        {
            bBusy.Set();
            WaitForQueuedSend();
            aQueuedAtB.Set();
            releaseB.Wait(INFINITE);
        }
        return 7;
    });
    auto busy = std::async(std::launch::async, [&] { return b.queue->Send(WM_USER + 1, 0, 0); });
    ASSERT_EQ(bBusy.Wait(WaitBoundMs(5000)), WAIT_OBJECT_0);

    std::promise<std::shared_ptr<CMessageQueue>> madeA;
    bool aThrew = false;
    std::thread a([&] {
        auto own = CMessageQueue::Create([](UINT, WPARAM, LPARAM) -> LRESULT { throw std::runtime_error("handler"); });
        madeA.set_value(own);
        try
        {
            // While A waits here it serves Sends to its own queue. The handler for WM_USER + 3
            // throws, and the exception comes out of this call, although B never failed.
            b.queue->Send(WM_USER + 2, 0, 0);
        }
        catch (const std::runtime_error&)
        {
            aThrew = true;
        }
        aDone.Set();
        own->Close();
    });
    const auto queueA = madeA.get_future().get();
    // A must already be waiting at B, otherwise the next Send would not be served from inside A's
    // own Send.
    ASSERT_EQ(aQueuedAtB.Wait(WaitBoundMs(5000)), WAIT_OBJECT_0);
    EXPECT_EQ(queueA->Send(WM_USER + 3, 0, 0), std::nullopt) << "a handler that throws fails its Send";
    // B is released only after A has left its Send, so A's request must be gone before B can fetch
    // anything more.
    ASSERT_EQ(aDone.Wait(WaitBoundMs(5000)), WAIT_OBJECT_0);
    releaseB.Set();
    EXPECT_EQ(busy.get(), 7);
    // The join comes before aThrew is read, as that is a plain bool written by the other thread.
    a.join();
    EXPECT_TRUE(aThrew) << "the exception leaves the Send that was serving";
    EXPECT_EQ(b.queue->Send(WM_USER + 4, 0, 0), 7);
    EXPECT_EQ(servedByB, (std::vector<UINT>{WM_USER + 1, WM_USER + 4})) << "A's request was withdrawn";
}

TEST(MessageQueue, OwnerTakesPostsInOrderThenQuitAndTimers)
{
    auto queue = CMessageQueue::Create([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    ASSERT_TRUE(queue);
    std::thread poster([&] {
        queue->Post(WM_USER + 1, 1, 0);
        PostThreadMessage(queue->GetOwnerThreadId(), WM_USER + 2, 2, 0);
    });
    // Both posts are queued before the first fetch, so their order is fixed and the later peek
    // finds nothing.
    poster.join();
    MSG msg;
    ASSERT_TRUE(queue->GetMessage(msg));
    EXPECT_EQ(msg.message, WM_USER + 1);
    ASSERT_TRUE(queue->GetMessage(msg));
    EXPECT_EQ(msg.message, WM_USER + 2);
    EXPECT_FALSE(queue->PeekMessage(msg));

    ASSERT_TRUE(queue->SetTimer(7, 5));
    ASSERT_TRUE(queue->GetMessage(msg));
    // A timer arrives as a message whose wParam is the id given to SetTimer.
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_TRUE(queue->KillTimer(7));
    EXPECT_FALSE(queue->KillTimer(7));

    queue->Post(WM_USER + 3, 0, 0);
    queue->PostQuitMessage(5);
    ASSERT_TRUE(queue->GetMessage(msg)) << "posted messages come before the quit request";
    // The quit request makes GetMessage return false but still fills msg, with the exit code in
    // wParam.
    EXPECT_FALSE(queue->GetMessage(msg));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 5u);
    queue->Close();
}

TEST(MessageQueue, DiscardPostedTakesOutOnlyEqualMessagesAndKeepsTheOrder)
{
    auto queue = CMessageQueue::Create([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    ASSERT_TRUE(queue);
    const MSG posts[] = {{WM_USER + 1, 0, 0}, {WM_USER + 2, 0, 0}, {WM_USER + 1, 1, 0},
                         {WM_USER + 1, 0, 0}, {WM_USER + 1, 0, 9}, {WM_USER + 1, 0, 0}};
    for (const MSG& post : posts) queue->Post(post.message, post.wParam, post.lParam);
    MSG msg;
    ASSERT_TRUE(queue->PeekMessage(msg));
    // The peek took out the first post. Of the rest, posts 3 and 5 equal it in all three fields;
    // post 2 differs in wParam and post 4 in lParam, so they stay.
    EXPECT_EQ(queue->DiscardPosted(msg), 2u);
    for (const size_t kept : {1, 2, 4}) {
        ASSERT_TRUE(queue->PeekMessage(msg));
        EXPECT_EQ(msg.message, posts[kept].message);
        EXPECT_EQ(msg.wParam, posts[kept].wParam);
        EXPECT_EQ(msg.lParam, posts[kept].lParam);
    }
    EXPECT_FALSE(queue->PeekMessage(msg));
    EXPECT_EQ(queue->DiscardPosted(msg), 0u);
    queue->Close();
}

// The result is the index of the signalled handle, or the number of handles when input is waiting:
// with one handle, 0 is the event and 1 is input. When both are ready, the handle wins.
TEST(MessageQueue, WaitForInputReportsHandlesBeforeInput)
{
    auto queue = CMessageQueue::Create([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    ASSERT_TRUE(queue);
    CEvent event(true);
    const WaitHandle handles[] = {event.GetHandle()};
    EXPECT_EQ(queue->WaitForInput(handles, 10, true), WAIT_TIMEOUT);
    queue->Post(WM_USER, 0, 0);
    event.Set();
    EXPECT_EQ(queue->WaitForInput(handles, INFINITE, true), 0);
    event.Reset();
    EXPECT_EQ(queue->WaitForInput(handles, INFINITE, true), 1);
    MSG msg;
    EXPECT_TRUE(queue->PeekMessage(msg));
    std::thread sender([&] { queue->Send(WM_USER, 0, 0); });
    EXPECT_EQ(queue->WaitForInput(handles, INFINITE, true), 1) << "a Send counts as input when asked";
    // The sender stays blocked until this peek runs the handler, so the join has to come after it.
    // A served Send is not handed out as a message, hence false.
    EXPECT_FALSE(queue->PeekMessage(msg)) << "peeking serves the Send";
    sender.join();
    queue->Close();
}

}  // namespace
