#include "DescriptorWatch.h"

#include "SessionWake.h"
#include "platform/UniqueFd.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>

#include <cerrno>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

// The epoll data of the descriptor that ends the thread; watches count from 1.
constexpr uint64_t kStopId = 0;
constexpr int kEventsPerWait = 64;

struct Entry
{
    std::shared_ptr<CSessionWake> wake;
    unsigned reason = 0;
};

}  // namespace

// Shared by the thread and every watch, so that a watch may end after the process's statics.
struct CDescriptorWatch::State
{
    CUniqueFd epoll{epoll_create1(EPOLL_CLOEXEC)};
    CUniqueFd stop{eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    std::mutex mutex;
    std::unordered_map<uint64_t, Entry> entries;
    uint64_t nextId = kStopId + 1;
    bool running = false;
    std::function<bool(unsigned)> withhold;
};

CDescriptorWatch& CDescriptorWatch::Get()
{
    static CDescriptorWatch watch;
    return watch;
}

CDescriptorWatch::CDescriptorWatch(std::function<bool(unsigned reason)> withhold) : m_state(std::make_shared<State>())
{
    m_state->withhold = std::move(withhold);
    epoll_event stop{};
    stop.events = EPOLLIN;
    stop.data.u64 = kStopId;
    if (m_state->epoll.Get() >= 0 && m_state->stop.Get() >= 0 &&
        epoll_ctl(m_state->epoll.Get(), EPOLL_CTL_ADD, m_state->stop.Get(), &stop) == 0)
    {
        m_thread = std::thread(Run, m_state);
        m_state->running = true;
    }
}

CDescriptorWatch::~CDescriptorWatch()
{
    if (!m_thread.joinable()) return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(m_state->stop.Get(), &one, sizeof one);
    m_thread.join();
}

void CDescriptorWatch::Run(const std::shared_ptr<State>& state)
{
    epoll_event events[kEventsPerWait];
    for (;;)
    {
        const int count = epoll_wait(state->epoll.Get(), events, kEventsPerWait, -1);
        if (count < 0 && errno != EINTR) return;
        for (int i = 0; i < count; ++i)
        {
            // epoll_event is packed: its data is copied out, not referred to where it stands.
            const uint64_t id = events[i].data.u64;
            if (id == kStopId) return;
            Entry entry;
            {
                std::lock_guard lock(state->mutex);
                const auto found = state->entries.find(id);
                // A watch that ended after the event was read.
                if (found == state->entries.end()) continue;
                entry = found->second;
            }
            if (!state->withhold || !state->withhold(entry.reason)) entry.wake->Set(entry.reason);
        }
    }
}

CDescriptorWatch::Watch CDescriptorWatch::Add(int fd, const std::shared_ptr<CSessionWake>& wake, unsigned reason)
{
    Watch watch;
    watch.m_state = m_state;
    watch.m_fd = fd;
    std::lock_guard lock(m_state->mutex);
    watch.m_id = m_state->nextId++;
    m_state->entries.emplace(watch.m_id, Entry{wake, reason});
    return watch;
}

CDescriptorWatch::Watch::Watch(Watch&& other) noexcept
    : m_state(std::move(other.m_state)), m_fd(std::exchange(other.m_fd, -1)), m_id(std::exchange(other.m_id, 0)),
      m_added(std::exchange(other.m_added, false)), m_armed(std::exchange(other.m_armed, false))
{
}

CDescriptorWatch::Watch& CDescriptorWatch::Watch::operator=(Watch&& other) noexcept
{
    if (this != &other)
    {
        End();
        m_state = std::move(other.m_state);
        m_fd = std::exchange(other.m_fd, -1);
        m_id = std::exchange(other.m_id, 0);
        m_added = std::exchange(other.m_added, false);
        m_armed = std::exchange(other.m_armed, false);
    }
    return *this;
}

CDescriptorWatch::Watch::~Watch()
{
    End();
}

void CDescriptorWatch::Watch::End()
{
    if (!m_state) return;
    if (m_added) epoll_ctl(m_state->epoll.Get(), EPOLL_CTL_DEL, m_fd, nullptr);
    std::lock_guard lock(m_state->mutex);
    m_state->entries.erase(m_id);
    m_state.reset();
}

int CDescriptorWatch::Watch::Arm()
{
    if (m_armed) return 0;
    if (!m_state || !m_state->running) return EAGAIN;
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
    event.data.u64 = m_id;
    if (epoll_ctl(m_state->epoll.Get(), m_added ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, m_fd, &event) != 0) return errno;
    m_added = m_armed = true;
    return 0;
}
