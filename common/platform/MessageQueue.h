#pragma once
// A thread's private message queue. Other threads Post (queue and return) or Send (block until
// the owner has run the handler and returned its result). The owner alone takes messages and runs
// the handler; a Send from the owner runs inline. A thread blocked in Send keeps serving the
// Sends to its own queue, so two threads that send to each other do not deadlock. Once closed,
// the queue refuses every Send and Post and fails the Sends still waiting. A handler that throws
// fails the Send it serves, and the exception leaves the owner's own Send, if it was in one.
#include "platform/Message.h"
#include "platform/Wait.h"

#include <sys/types.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

class CMessageQueue : public std::enable_shared_from_this<CMessageQueue>
{
public:
    using Handler = std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam)>;

    // A queue owned by the calling thread; null when no descriptor could be had for it.
    static std::shared_ptr<CMessageQueue> Create(Handler handler);
    // The open queue of a thread, or null.
    static std::shared_ptr<CMessageQueue> ForThread(pid_t threadId);
    ~CMessageQueue();
    CMessageQueue(const CMessageQueue&) = delete;
    CMessageQueue& operator=(const CMessageQueue&) = delete;

    pid_t GetOwnerThreadId() const { return m_owner; }
    bool IsOpen() const;

    // Any thread. False or no result when the queue is closed.
    bool Post(UINT message, WPARAM wParam, LPARAM lParam);
    std::optional<LRESULT> Send(UINT message, WPARAM wParam, LPARAM lParam);
    // WM_TIMER with wParam = id every interval while nothing else is queued; the same id replaces.
    bool SetTimer(UINT_PTR id, unsigned intervalMs);
    bool KillTimer(UINT_PTR id);

    // Owner thread. GetMessage waits, serving Sends, for a posted message, a quit request or a
    // timer; false for WM_QUIT (and on a closed queue). PeekMessage does not wait.
    bool GetMessage(MSG& msg);
    bool PeekMessage(MSG& msg);
    // Takes out the posted messages that equal msg (message, wParam and lParam); how many.
    size_t DiscardPosted(const MSG& msg);
    LRESULT DispatchMessage(const MSG& msg) { return m_handler(msg.message, msg.wParam, msg.lParam); }
    // From a handler serving another thread's Send: answers it now with `result`, so the sender
    // goes on while the handler finishes; what the handler returns later is dropped. False when
    // the calling thread serves no such Send or has answered it already.
    static bool ReplyMessage(LRESULT result);
    void PostQuitMessage(int exitCode);
    // Waits for a handle or for input: the handle's index, handles.size() when a message, quit
    // request or timer is waiting (with wakeForSent also a Send), WAIT_TIMEOUT or WAIT_FAILED.
    int WaitForInput(std::span<const WaitHandle> handles, int timeoutMs, bool wakeForSent);
    // Any thread; the owner's handler is not run again for this queue's messages.
    void Close();

    struct Waker;

private:
    struct SentRequest;
    using Clock = std::chrono::steady_clock;
    struct Timer
    {
        std::chrono::milliseconds interval;
        Clock::time_point due;
    };

    CMessageQueue(Handler handler, std::shared_ptr<Waker> waker);
    void ServeSent();
    // Takes a request out of the queue unless its owner has already taken it.
    bool Withdraw(SentRequest* request);
    bool TakePosted(MSG& msg);
    bool HasInput(bool countSent);
    int NextTimerMs();

    const Handler m_handler;
    const pid_t m_owner;
    const std::shared_ptr<Waker> m_waker;
    mutable std::mutex m_mutex;
    bool m_closed = false;
    bool m_quit = false;
    int m_quitCode = 0;
    std::deque<MSG> m_posted;
    std::deque<SentRequest*> m_sent;
    std::map<UINT_PTR, Timer> m_timers;
};

// Posts to the queue of a thread (PostThreadMessage); false when it has none.
bool PostThreadMessage(pid_t threadId, UINT message, WPARAM wParam, LPARAM lParam);
