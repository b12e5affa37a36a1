#pragma once
// What a monitor session waits for besides time: bytes on its socket and commands for its
// terminal. Other threads tell it without a descriptor of the session's own, so that a session
// costs its socket and nothing more. Each reason stays set until the session takes it.
#include <condition_variable>
#include <mutex>

class CSessionWake
{
public:
    enum Reason : unsigned
    {
        kCommands = 1,
        kReadable = 2,
    };

    void Set(unsigned reasons = kCommands);
    // The commands reason alone: cleared, whether it is set, and a wait that takes it
    // (WAIT_OBJECT_0, or WAIT_TIMEOUT).
    void Reset();
    bool IsSet() const;
    int Wait(int timeoutMs);
    // The reasons among the wanted ones that were set within the time, taken; 0 after the time.
    unsigned Take(unsigned wanted, int timeoutMs);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    unsigned m_set = 0;
};
