#include "TftpTransferTable.h"

namespace {

uint64_t EndpointKey(const sockaddr_in& peer) { return uint64_t(peer.sin_addr.s_addr) << 16 | peer.sin_port; }

}  // namespace

CTftpTransferTicket::~CTftpTransferTicket() { m_table.End(m_peer, m_answered); }

void CTftpTransferTicket::Answered()
{
    if (m_answered) return;
    m_answered = true;
    m_table.Answered(m_peer);
}

CTftpTransferTable::Admission CTftpTransferTable::Begin(const sockaddr_in& peer, int maxTransfers,
                                                        int maxWaitingPerAddress,
                                                        std::unique_ptr<CTftpTransferTicket>& ticket)
{
    std::lock_guard lock(m_mutex);
    const uint64_t key = EndpointKey(peer);
    if (m_running.count(key)) return Admission::Repeated;
    if (int(m_running.size()) >= maxTransfers) return Admission::Full;
    int& waiting = m_waiting[peer.sin_addr.s_addr];
    if (waiting >= maxWaitingPerAddress) return Admission::AddressBusy;
    ++waiting;
    m_running.insert(key);
    ++m_started;
    ticket = std::make_unique<CTftpTransferTicket>(*this, peer);
    return Admission::Started;
}

int CTftpTransferTable::Running() const
{
    std::lock_guard lock(m_mutex);
    return int(m_running.size());
}

uint64_t CTftpTransferTable::Started() const
{
    std::lock_guard lock(m_mutex);
    return m_started;
}

void CTftpTransferTable::WaitUntilEmpty()
{
    std::unique_lock lock(m_mutex);
    m_empty.wait(lock, [this] { return m_running.empty(); });
}

void CTftpTransferTable::Answered(const sockaddr_in& peer)
{
    std::lock_guard lock(m_mutex);
    if (--m_waiting[peer.sin_addr.s_addr] <= 0) m_waiting.erase(peer.sin_addr.s_addr);
}

void CTftpTransferTable::End(const sockaddr_in& peer, bool answered)
{
    std::lock_guard lock(m_mutex);
    if (!answered && --m_waiting[peer.sin_addr.s_addr] <= 0) m_waiting.erase(peer.sin_addr.s_addr);
    m_running.erase(EndpointKey(peer));
    if (m_running.empty()) m_empty.notify_all();
}
