#include "TftpTransferTable.h"

#include "TftpPacket.h"

#include <sys/socket.h>

#include <utility>

namespace {

uint64_t EndpointKey(const sockaddr_in& peer) { return uint64_t(peer.sin_addr.s_addr) << 16 | peer.sin_port; }

// Far more than a listener falls behind its transfers.
constexpr size_t kEndedKept = 1024;

// The datagram next in line on the socket is an ACK from the peer; nothing is taken from the socket.
bool AckQueued(int fd, uint64_t endpoint)
{
    uint8_t head[4];
    sockaddr_in from{};
    socklen_t size = sizeof from;
    const ssize_t got =
        recvfrom(fd, head, sizeof head, MSG_PEEK | MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &size);
    return got == ssize_t(sizeof head) && TftpOpcodeOf(head, sizeof head) == TFTP_ACK &&
           EndpointKey(from) == endpoint;
}

}  // namespace

CTftpTransferTicket::~CTftpTransferTicket() { m_table.End(m_place); }

void CTftpTransferTicket::Answered()
{
    if (m_answered) return;
    m_answered = true;
    m_table.Answered(m_place);
}

void CTftpTransferTicket::Watch(int fd) { m_table.Watch(m_place, fd); }

void CTftpTransferTicket::BeforeReceive(int fd)
{
    if (!m_answered && AckQueued(fd, EndpointKey(m_peer))) Answered();
}

void CTftpTransferTicket::Finished(int64_t endedNs)
{
    for (const std::function<void()>& again : m_table.Finished(m_place, endedNs)) again();
}

CTftpTransferTable::Admission CTftpTransferTable::Begin(const sockaddr_in& peer, const std::string& request,
                                                        int64_t arrivedNs, const TftpListenerSettings& limits,
                                                        std::unique_ptr<CTftpTransferTicket>& ticket,
                                                        std::function<void()> again)
{
    std::lock_guard lock(m_mutex);
    const uint64_t key = EndpointKey(peer);
    const auto [first, last] = m_running.equal_range(key);
    for (auto it = first; it != last; ++it) {
        CTftpTransferTicket::Entry& entry = it->second;
        if (entry.request != request) continue;
        if (entry.sending) {
            if (again) entry.parked.emplace_back(arrivedNs, std::move(again));
            return Admission::Repeated;
        }
        // Received while that transfer still sent, and read only now.
        if (arrivedNs <= entry.endedNs) return Admission::Repeated;
    }
    for (const Ended& ended : m_ended)
        if (ended.endpoint == key && arrivedNs <= ended.endedNs && ended.request == request) return Admission::Repeated;
    if (m_active >= limits.maxTransfers) return Admission::Full;
    TftpAddressLoad& load = m_addresses[peer.sin_addr.s_addr];
    if (load.transfers >= limits.TransfersPerAddress()) return Admission::AddressFull;
    // Their threads may not have read yet what their peers sent.
    if (load.waiting >= limits.maxWaitingPerAddress)
        FindArrivedAcks(peer.sin_addr.s_addr, limits.maxWaitingPerAddress, load);
    if (load.waiting >= limits.maxWaitingPerAddress) return Admission::AddressBusy;
    ++load.transfers;
    ++load.waiting;
    ++m_active;
    ++m_started;
    const auto place = m_running.emplace(key, CTftpTransferTicket::Entry{request, true, false, -1, 0, {}});
    ticket = std::make_unique<CTftpTransferTicket>(*this, peer, place, limits.UnitsPerAddress());
    return Admission::Started;
}

int CTftpTransferTable::Running() const
{
    std::lock_guard lock(m_mutex);
    return int(m_running.size());
}

int CTftpTransferTable::Active() const
{
    std::lock_guard lock(m_mutex);
    return m_active;
}

TftpAddressLoad CTftpTransferTable::Load(uint32_t address) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_addresses.find(address);
    return found == m_addresses.end() ? TftpAddressLoad{} : found->second;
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

void CTftpTransferTable::Answered(CTftpTransferTicket::Place place)
{
    std::lock_guard lock(m_mutex);
    // Once finished it no longer counts as waiting.
    if (!place->second.sending || std::exchange(place->second.answered, true)) return;
    --m_addresses[uint32_t(place->first >> 16)].waiting;
}

void CTftpTransferTable::Watch(CTftpTransferTicket::Place place, int fd)
{
    std::lock_guard lock(m_mutex);
    place->second.fd = fd;
}

void CTftpTransferTable::FindArrivedAcks(uint32_t address, int limit, TftpAddressLoad& load)
{
    const uint64_t first = uint64_t(address) << 16;
    for (auto it = m_running.lower_bound(first);
         load.waiting >= limit && it != m_running.end() && it->first <= (first | 0xFFFF); ++it) {
        CTftpTransferTicket::Entry& entry = it->second;
        if (!entry.sending || entry.answered || entry.fd < 0 || !AckQueued(entry.fd, it->first)) continue;
        entry.answered = true;
        --load.waiting;
    }
}

std::vector<std::function<void()>> CTftpTransferTable::Finished(CTftpTransferTicket::Place place, int64_t endedNs)
{
    std::lock_guard lock(m_mutex);
    CTftpTransferTicket::Entry& entry = place->second;
    // Only the first end counts: a later one would take requests read meanwhile for repeats.
    if (!entry.sending) return {};
    entry.sending = false;
    entry.endedNs = endedNs;
    Release(place);
    std::vector<std::function<void()>> again;
    for (auto& [arrivedNs, start] : entry.parked)
        if (arrivedNs > endedNs) again.push_back(std::move(start));
    entry.parked.clear();
    return again;
}

void CTftpTransferTable::Release(CTftpTransferTicket::Place place)
{
    const uint32_t address = uint32_t(place->first >> 16);
    TftpAddressLoad& load = m_addresses[address];
    if (!place->second.answered) --load.waiting;
    if (--load.transfers <= 0) m_addresses.erase(address);
    --m_active;
}

void CTftpTransferTable::End(CTftpTransferTicket::Place place)
{
    std::lock_guard lock(m_mutex);
    CTftpTransferTicket::Entry& entry = place->second;
    if (entry.sending) Release(place);
    m_ended.push_back(Ended{place->first, std::move(entry.request), entry.sending ? TftpClockNs() : entry.endedNs});
    if (m_ended.size() > kEndedKept) m_ended.pop_front();
    m_running.erase(place);
    if (m_running.empty()) m_empty.notify_all();
}
