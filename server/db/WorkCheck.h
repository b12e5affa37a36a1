#pragma once
// A long function call's look, between pieces of its work, at whether its statement is to stop.
// SQLite's progress callback and an interrupt act only between a statement's steps, never inside
// one call, so a call over a long text looks itself: it ends soon after the statement's deadline
// or the server's stop, whatever its arguments.
#include <cstddef>
#include <functional>

class CWorkCheck
{
public:
    // The work between two looks, in bytes walked: about a millisecond of one core in the plainest
    // loops, a few in the slowest.
    static constexpr size_t kPiece = size_t{1} << 20;

    // An empty `mustStop` never stops.
    explicit CWorkCheck(const std::function<bool()>& mustStop) : m_mustStop(mustStop) {}

    // Counts `bytes` more of work; true once the statement is to stop, and from then on.
    bool Stop(size_t bytes)
    {
        if (m_stopped) return true;
        m_since += bytes;
        if (m_since < kPiece) return false;
        m_since = 0;
        m_stopped = m_mustStop && m_mustStop();
        return m_stopped;
    }

    bool Stopped() const { return m_stopped; }

private:
    const std::function<bool()>& m_mustStop;
    size_t m_since = 0;
    bool m_stopped = false;
};
