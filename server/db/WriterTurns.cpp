#include "WriterTurns.h"

CWriterTurns::Claim::Claim(CWriterTurns& turns, bool counted, bool inTurn)
    : m_turns(turns), m_counted(counted), m_inTurn(inTurn)
{
    if (m_counted) m_turns.m_requests.fetch_add(1);
    if (!m_inTurn) return;
    std::unique_lock lock(m_turns.m_mutex);
    const uint64_t ticket = m_turns.m_tickets++;
    m_turns.m_next.wait(lock, [&] { return m_turns.m_serving == ticket; });
}

CWriterTurns::Claim::~Claim()
{
    if (m_inTurn) {
        std::lock_guard lock(m_turns.m_mutex);
        ++m_turns.m_serving;
        m_turns.m_next.notify_all();
    }
    if (m_counted) m_turns.m_requests.fetch_sub(1);
}
