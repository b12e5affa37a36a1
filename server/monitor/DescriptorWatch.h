#pragma once
// One epoll set and one thread for the descriptors that monitor sessions wait on: when a watched
// descriptor turns readable (or its peer goes) the session's wake is set with the watch's reason.
// A watch fires once and is armed again by its session before the next wait, so thousands of
// sessions cost no descriptor beyond their sockets. Every 20 s a thread of its own gives the heap's
// free pages back to the system.
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class CSessionWake;

class CDescriptorWatch
{
    struct State;

public:
    // Made by the first session that watches a descriptor; it lives as long as the process.
    static CDescriptorWatch& Get();

    // A descriptor watched while this lives; it must end before the descriptor is closed.
    class Watch
    {
    public:
        Watch() = default;
        Watch(Watch&& other) noexcept;
        Watch& operator=(Watch&& other) noexcept;
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;
        ~Watch();

        // Arms it unless it is armed and has not fired: 0, or the error code of the epoll set.
        int Arm();
        // The session took the watch's reason: the next wait needs it armed again.
        void Fired() { m_armed = false; }

    private:
        friend class CDescriptorWatch;
        void End();

        std::shared_ptr<State> m_state;
        int m_fd = -1;
        uint64_t m_id = 0;
        bool m_added = false;
        bool m_armed = false;
    };

    // Tests stand for a watch that falls behind by holding back every wake for which withhold
    // returns true (given the watch's reason).
    explicit CDescriptorWatch(std::function<bool(unsigned reason)> withhold = {});
    ~CDescriptorWatch();
    CDescriptorWatch(const CDescriptorWatch&) = delete;
    CDescriptorWatch& operator=(const CDescriptorWatch&) = delete;

    Watch Add(int fd, const std::shared_ptr<CSessionWake>& wake, unsigned reason);

private:
    static void Run(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
    std::thread m_thread;
};
