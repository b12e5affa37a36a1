#pragma once
// Console callers' requests for a database thread's writer, which serves them one after the
// other. Callers without the administer right take the writer one at a time, in the order they
// asked, so that anyone else's request waits behind one of theirs at most; and such a request's
// statement has a turn of kTurnSeconds, past which it is interrupted as soon as another caller's
// request waits (StopRule). A caller's statements then cannot hold the writer turn after turn.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class CWriterTurns
{
public:
    static constexpr int kTurnSeconds = 2;

    // For the length of one request: counted when `counted`, and waiting for its turn first
    // when `inTurn`.
    class Claim
    {
    public:
        Claim(CWriterTurns& turns, bool counted, bool inTurn);
        ~Claim();
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;

    private:
        CWriterTurns& m_turns;
        const bool m_counted;
        const bool m_inTurn;
    };

    // Callers' requests waiting for the writer or running on it.
    const std::atomic<int>& Requests() const { return m_requests; }

private:
    std::atomic<int> m_requests{0};
    std::mutex m_mutex;
    std::condition_variable m_next;
    uint64_t m_tickets = 0;
    uint64_t m_serving = 0;
};
