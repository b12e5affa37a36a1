/*
 * Gives a thread a queue of posted messages, timers and blocking Sends from other threads. The
 * owner's GetMessage serves waiting Sends through the handler, then returns posted messages, a
 * quit, and due timers, in that order. A sender sleeps on its own waker until the owner answers,
 * and meanwhile serves the Sends made to its own queue. A registry maps thread ids to queues
 * without keeping them alive. Sleepers drain the waker, look at the state and only then sleep, so
 * a signal in between is not lost.
 */
#include "platform/MessageQueue.h"

#include "platform/ThreadId.h"
#include "platform/UniqueFd.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>

// What a thread sleeps on: its queue's input and the answers to its own Sends. A thread with a
// queue sleeps on a descriptor, so that it can wait for handles beside it; any other thread only
// waits for its Sends' answers and needs no descriptor of its own.
struct CMessageQueue::Waker
{
    explicit Waker(bool withDescriptor) : fd(withDescriptor ? eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC) : -1) {}

    CUniqueFd fd;
    std::mutex mutex;
    std::condition_variable signalled;
    bool set = false;

    // The signal stays set until Drain, so one given before Sleep ends that Sleep at once. Several
    // signals merge into one; the woken thread therefore looks at its whole state.
    void Signal()
    {
        if (fd.Get() >= 0)
        {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = write(fd.Get(), &one, sizeof one);
            return;
        }
        {
            std::lock_guard lock(mutex);
            set = true;
        }
        signalled.notify_one();
    }
    void Drain()
    {
        if (fd.Get() >= 0)
        {
            uint64_t value = 0;
            [[maybe_unused]] const ssize_t n = read(fd.Get(), &value, sizeof value);
            return;
        }
        std::lock_guard lock(mutex);
        set = false;
    }
    void Sleep(int timeoutMs)
    {
        if (fd.Get() >= 0)
        {
            pollfd p{fd.Get(), POLLIN, 0};
            // The result is not needed: after a signal, a timeout or an interruption the callers
            // check their state again.
            poll(&p, 1, timeoutMs);
            return;
        }
        std::unique_lock lock(mutex);
        if (timeoutMs < 0)
            signalled.wait(lock, [this] { return set; });
        else
            signalled.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return set; });
    }
};

// Lives in the sender's stack frame while the queue holds a bare pointer to it. The sender may
// leave only once the request is finished or withdrawn.
struct CMessageQueue::SentRequest
{
    enum State { Pending, Done, Failed };
    MSG msg;
    std::shared_ptr<Waker> sender;
    LRESULT result = 0;
    std::atomic<int> state{Pending};

    // After this the sender may return and the request is gone.
    void Finish(State outcome, LRESULT value = 0)
    {
        // Copied first, since the sender member may vanish with the request as soon as the state
        // is stored.
        const std::shared_ptr<Waker> wake = sender;
        result = value;
        // Stored after the result; the release pairs with the acquire load in Send, so the sender
        // sees the result.
        state.store(outcome, std::memory_order_release);
        wake->Signal();
    }
};

namespace {

// Set when this thread's waker slot is destroyed (at thread exit, and for the main thread before the
// static destructors run): a Send made after that gets a waker of its own instead of the dead slot.
thread_local bool t_wakerGone = false;

struct WakerSlot
{
    std::shared_ptr<CMessageQueue::Waker> waker;
    ~WakerSlot() { t_wakerGone = true; }
};

thread_local WakerSlot t_waker;

// The other thread's Send this thread's handler serves now (a SentRequest), for ReplyMessage.
struct ServedSend
{
    void* request = nullptr;
    bool replied = false;
};
thread_local ServedSend* t_served = nullptr;

// Marks what the handler below serves for the length of its run.
class CServedScope
{
public:
    // Scopes nest: a handler that itself Sends may serve another request while it waits, and the
    // outer one must be current again afterwards.
    explicit CServedScope(ServedSend* served) : m_previous(t_served) { t_served = served; }
    ~CServedScope() { t_served = m_previous; }
    CServedScope(const CServedScope&) = delete;
    CServedScope& operator=(const CServedScope&) = delete;

private:
    ServedSend* m_previous;
};
thread_local std::weak_ptr<CMessageQueue> t_ownQueue;

// The calling thread's waker; withDescriptor for a thread that makes a queue, whose waker must be
// one it can poll.
std::shared_ptr<CMessageQueue::Waker> ThreadWaker(bool withDescriptor)
{
    const auto& current = t_waker.waker;
    // The gone flag is tested before the slot is read. A thread that made Sends before it had a
    // queue holds a waker without a descriptor, which is replaced here.
    if (t_wakerGone || !current || (withDescriptor && current->fd.Get() < 0))
    {
        auto waker = std::make_shared<CMessageQueue::Waker>(withDescriptor);
        if (withDescriptor && waker->fd.Get() < 0) return nullptr;
        if (t_wakerGone) return waker;
        t_waker.waker = std::move(waker);
    }
    return t_waker.waker;
}

struct Registry
{
    std::mutex mutex;
    std::map<pid_t, std::weak_ptr<CMessageQueue>> queues;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

}  // namespace

std::shared_ptr<CMessageQueue> CMessageQueue::Create(Handler handler)
{
    auto waker = ThreadWaker(true);
    if (!waker) return nullptr;
    std::shared_ptr<CMessageQueue> queue(new CMessageQueue(std::move(handler), std::move(waker)));
    t_ownQueue = queue;
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    // A second queue on the same thread takes over the entry of the first.
    registry.queues[queue->m_owner] = queue;
    return queue;
}

// The pointer taken here may turn out to be the last one. Its destructor calls Close, which takes
// the registry's mutex, so releasing it under that lock would deadlock.
std::shared_ptr<CMessageQueue> CMessageQueue::ForThread(pid_t threadId)
{
    std::shared_ptr<CMessageQueue> queue;  // released after the registry's lock
    {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        if (const auto found = registry.queues.find(threadId); found != registry.queues.end())
            queue = found->second.lock();
    }
    return queue && queue->IsOpen() ? queue : nullptr;
}

CMessageQueue::CMessageQueue(Handler handler, std::shared_ptr<Waker> waker)
    : m_handler(std::move(handler)), m_owner(gettid()), m_waker(std::move(waker))
{
}

CMessageQueue::~CMessageQueue()
{
    Close();
}

bool CMessageQueue::IsOpen() const
{
    std::lock_guard lock(m_mutex);
    return !m_closed;
}

void CMessageQueue::Close()
{
    std::deque<SentRequest*> waiting;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return;
        m_closed = true;
        // Under the lock each request is taken either here or by ServeSent, so only one of them
        // finishes it.
        waiting.swap(m_sent);
        m_posted.clear();
        m_timers.clear();
    }
    for (SentRequest* request : waiting) request->Finish(SentRequest::Failed);
    // Wakes an owner asleep in GetMessage, which then gets WM_QUIT.
    m_waker->Signal();
    std::shared_ptr<CMessageQueue> registered;  // released after the registry's lock
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    if (const auto found = registry.queues.find(m_owner); found != registry.queues.end())
    {
        registered = found->second.lock();
        // An entry that already belongs to a newer queue of this thread stays. During destruction
        // the weak pointer has expired, so null counts as ours.
        if (!registered || registered.get() == this) registry.queues.erase(found);
    }
}


bool CMessageQueue::Post(UINT message, WPARAM wParam, LPARAM lParam)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return false;
        m_posted.push_back({message, wParam, lParam});
    }
    m_waker->Signal();
    return true;
}

std::optional<LRESULT> CMessageQueue::Send(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Waiting for itself would never end, so the owner runs the handler directly, ahead of
    // anything queued.
    if (CurrentThreadId() == m_owner)
    {
        if (!IsOpen()) return std::nullopt;
        // With nothing marked as served, ReplyMessage in this handler cannot answer an outer Send
        // by mistake.
        const CServedScope inline_(nullptr);
        return m_handler(message, wParam, lParam);
    }
    // For a thread with a queue this is normally the queue's own waker, so both an answer and an
    // incoming Send end the sleep below.
    auto self = ThreadWaker(false);
    SentRequest request{{message, wParam, lParam}, self};
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return std::nullopt;
        m_sent.push_back(&request);
    }
    m_waker->Signal();
    const auto own = t_ownQueue.lock();
    // A handler of ours that throws ends this Send, but only once the request is no longer
    // queued here: the owner would otherwise serve a request from a frame that is gone.
    std::exception_ptr failure;
    for (;;)
    {
        self->Drain();
        if (own)
        {
            try
            {
                // Keeps two threads that Send to each other from blocking: while A waits for B, A
                // still answers B's request.
                own->ServeSent();
            }
            catch (...)
            {
                // Later failures while the request is served only fail their own Sends.
                if (!failure) failure = std::current_exception();
                // Once withdrawn, the request can no longer be reached by the owner and the frame
                // may unwind. Otherwise it is being served, and the exception waits for the
                // answer.
                if (Withdraw(&request)) std::rethrow_exception(failure);
            }
        }
        const int state = request.state.load(std::memory_order_acquire);
        if (state != SentRequest::Pending)
        {
            if (failure) std::rethrow_exception(failure);
            if (state == SentRequest::Done) return request.result;
            return std::nullopt;
        }
        // There is no timeout: the wait ends when the owner serves the request or its queue is
        // closed.
        self->Sleep(-1);
    }
}

// Releases the sender before the handler has ended; the handler's own return value is then
// dropped. False when no other thread's Send is being served or it already has its answer.
bool CMessageQueue::ReplyMessage(LRESULT result)
{
    if (!t_served || t_served->replied) return false;
    t_served->replied = true;
    static_cast<SentRequest*>(t_served->request)->Finish(SentRequest::Done, result);
    return true;
}

bool CMessageQueue::Withdraw(SentRequest* request)
{
    std::lock_guard lock(m_mutex);
    const auto found = std::find(m_sent.begin(), m_sent.end(), request);
    if (found == m_sent.end()) return false;
    m_sent.erase(found);
    return true;
}

// Takes one request at a time and runs the handler without the lock, so the handler can use this
// queue.
void CMessageQueue::ServeSent()
{
    for (;;)
    {
        SentRequest* request = nullptr;
        {
            std::lock_guard lock(m_mutex);
            if (m_sent.empty()) return;
            request = m_sent.front();
            m_sent.pop_front();
        }
        LRESULT result = 0;
        // Once answered early the request may be gone with its sender's frame: not touched again.
        ServedSend served{request};
        try
        {
            const CServedScope scope(&served);
            result = m_handler(request->msg.message, request->msg.wParam, request->msg.lParam);
        }
        catch (...)
        {
            // The sender gets nullopt while the exception goes on in this thread. Requests still
            // queued wait for the next call.
            if (!served.replied) request->Finish(SentRequest::Failed);
            throw;
        }
        if (!served.replied) request->Finish(SentRequest::Done, result);
    }
}

bool CMessageQueue::SetTimer(UINT_PTR id, unsigned intervalMs)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return false;
        const std::chrono::milliseconds interval(intervalMs);
        m_timers[id] = {interval, Clock::now() + interval};
    }
    // An owner already asleep has to work out its timeout again with the new timer.
    m_waker->Signal();
    return true;
}

bool CMessageQueue::KillTimer(UINT_PTR id)
{
    std::lock_guard lock(m_mutex);
    return m_timers.erase(id) > 0;
}

// Kept as a flag and not as a queued message, so everything posted before it is taken is handed
// out first.
void CMessageQueue::PostQuitMessage(int exitCode)
{
    std::lock_guard lock(m_mutex);
    m_quit = true;
    m_quitCode = exitCode;
}

bool CMessageQueue::TakePosted(MSG& msg)
{
    std::lock_guard lock(m_mutex);
    if (!m_posted.empty())
    {
        msg = m_posted.front();
        m_posted.pop_front();
        return true;
    }
    if (m_quit || m_closed)
    {
        msg = {WM_QUIT, static_cast<WPARAM>(m_quit ? m_quitCode : 0), 0};
        // A quit request is reported once, whereas a closed queue gives WM_QUIT on every call
        // after its posted messages were cleared.
        m_quit = false;
        return true;
    }
    const auto now = Clock::now();
    auto due = m_timers.end();
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
        if (it->second.due <= now && (due == m_timers.end() || it->second.due < due->second.due)) due = it;
    if (due == m_timers.end()) return false;
    // Counted from now and not from the missed time: a 100 ms timer looked at 350 ms late gives
    // one WM_TIMER, and the next is due 100 ms later.
    due->second.due = now + due->second.interval;
    msg = {WM_TIMER, due->first, 0};
    return true;
}

// Mirrors what TakePosted would return, without taking it; countSent adds waiting Sends.
bool CMessageQueue::HasInput(bool countSent)
{
    std::lock_guard lock(m_mutex);
    if (!m_posted.empty() || m_quit || m_closed || (countSent && !m_sent.empty())) return true;
    const auto now = Clock::now();
    for (const auto& [id, timer] : m_timers)
        if (timer.due <= now) return true;
    return false;
}

int CMessageQueue::NextTimerMs()
{
    std::lock_guard lock(m_mutex);
    if (m_timers.empty()) return INFINITE;
    auto next = Clock::time_point::max();
    for (const auto& [id, timer] : m_timers) next = std::min(next, timer.due);
    return RemainingMs(&next);
}

bool CMessageQueue::GetMessage(MSG& msg)
{
    for (;;)
    {
        m_waker->Drain();
        ServeSent();
        if (TakePosted(msg)) return msg.message != WM_QUIT;
        m_waker->Sleep(NextTimerMs());
    }
}

// Never sleeps, but may run the handler for waiting Sends. Unlike GetMessage it returns true for
// WM_QUIT, so the caller has to check for it.
bool CMessageQueue::PeekMessage(MSG& msg)
{
    ServeSent();
    return TakePosted(msg);
}

// Removes posted messages equal in code and both parameters and returns how many; Sends and timers
// are untouched.
size_t CMessageQueue::DiscardPosted(const MSG& msg)
{
    std::lock_guard lock(m_mutex);
    return std::erase_if(m_posted, [&](const MSG& posted) {
        return posted.message == msg.message && posted.wParam == msg.wParam && posted.lParam == msg.lParam;
    });
}

// Returns the index of a ready handle, the number of handles when the queue has input,
// WAIT_TIMEOUT or WAIT_FAILED. Sends are not served here, only reported when wakeForSent is set.
int CMessageQueue::WaitForInput(std::span<const WaitHandle> handles, int timeoutMs, bool wakeForSent)
{
    std::optional<Clock::time_point> deadline;
    if (timeoutMs >= 0) deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        m_waker->Drain();
        // Handles are looked at before the queue, so a ready handle wins over waiting input.
        const int ready = PollHandles(handles, 0, -1);
        if (ready != WAIT_TIMEOUT) return ready;
        if (HasInput(wakeForSent)) return static_cast<int>(handles.size());
        int wait = RemainingMs(deadline ? &*deadline : nullptr);
        const int timer = NextTimerMs();
        // With 500 ms left and a timer due in 120 ms, the sleep is 120 ms; the next round then
        // finds the timer due.
        if (timer != INFINITE && (wait == INFINITE || timer < wait)) wait = timer;
        const int result = PollHandles(handles, wait, m_waker->fd.Get());
        if (result == WAIT_FAILED || result < static_cast<int>(handles.size())) return result;
        // A wake-up by the waker or a timer goes round again. Input that came just as the deadline
        // passed is still reported instead of a timeout.
        if (result == WAIT_TIMEOUT && deadline && Clock::now() >= *deadline && !HasInput(wakeForSent))
            return WAIT_TIMEOUT;
    }
}

bool PostThreadMessage(pid_t threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The shared pointer keeps the queue alive during the Post; a thread without an open queue
    // gives false.
    const auto queue = CMessageQueue::ForThread(threadId);
    return queue && queue->Post(message, wParam, lParam);
}
