/*
 * Admits TFTP transfers and counts them, in all and per peer address, under one mutex. Begin adds
 * an entry to m_running and hands out a ticket; the transfer's thread reports progress through it,
 * and its destructor moves the request to the short history in m_ended. While holdsShare is set,
 * the entry also counts in m_addresses, a share that may go before the entry does. Thread and
 * listener may each see an ACK first, so flags in the entry keep a count from falling twice.
 */
#include "TftpTransferTable.h"

#include "TftpPacket.h"

#include <sys/socket.h>

#include <utility>

namespace {

// With the address in the upper bits, all ports of one address lie side by side in m_running, and
// key >> 16 gives the address back. Both parts stay in network byte order.
uint64_t EndpointKey(const sockaddr_in& peer) { return uint64_t(peer.sin_addr.s_addr) << 16 | peer.sin_port; }

// Far more than a listener falls behind its transfers.
constexpr size_t kEndedKept = 1024;

// The datagram next in line on the socket is an ACK from the peer, with its block number; nothing
// is taken from the socket.
bool AckQueued(int fd, uint64_t endpoint, uint16_t& number)
{
    uint8_t head[4];
    sockaddr_in from{};
    socklen_t size = sizeof from;
    // The listener peeks with the table's mutex held, so this must not block. An empty queue gives
    // -1 and a short datagram less than 4; a longer one is cut to its first four bytes.
    const ssize_t got =
        recvfrom(fd, head, sizeof head, MSG_PEEK | MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &size);
    return got == ssize_t(sizeof head) && EndpointKey(from) == endpoint && ParseTftpAck(head, sizeof head, number);
}

}  // namespace

CTftpTransferTicket::~CTftpTransferTicket() { m_table.End(m_place); }

void CTftpTransferTicket::Answered()
{
    if (m_answered) return;
    m_answered = true;
    m_table.Answered(m_place);
}

void CTftpTransferTicket::LastBlockSent(uint16_t number)
{
    if (m_lastBlock == number) return;
    m_lastBlock = number;
    m_table.LastBlockSent(m_place, number);
}

void CTftpTransferTicket::Watch(int fd) { m_table.Watch(m_place, fd); }

void CTftpTransferTicket::BeforeReceive(int fd)
{
    uint16_t number = 0;
    // Peeks only while a first ACK, or the ACK of a last block already sent, is still to be seen;
    // in between each receive is spared a system call.
    if ((m_answered && m_lastBlock < 0) || !AckQueued(fd, EndpointKey(m_peer), number)) return;
    Answered();
    if (number != m_lastBlock) return;
    m_lastBlock = -1;
    m_table.LastAcked(m_place);
}

void CTftpTransferTicket::Finished(int64_t endedNs)
{
    // The table's Finished has released the mutex before these run, so a start may call Begin,
    // which locks it again.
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
    if (int(m_running.size()) >= limits.maxTransfers) return Admission::Full;
    const uint32_t address = peer.sin_addr.s_addr;
    // Their threads may not have read yet what their peers sent.
    FindArrivedAcks(address, limits);
    if (const Admission limit = AddressLimit(address, limits); limit != Admission::Started) return limit;
    TftpAddressLoad& load = m_addresses[address];
    ++load.transfers;
    ++load.waiting;
    ++m_started;
    CTftpTransferTicket::Entry entry;
    entry.request = request;
    const auto place = m_running.emplace(key, std::move(entry));
    ticket = std::make_unique<CTftpTransferTicket>(*this, peer, place, limits.UnitsPerAddress());
    return Admission::Started;
}

int CTftpTransferTable::Running() const
{
    std::lock_guard lock(m_mutex);
    return int(m_running.size());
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

// FindArrivedAcks may have counted this ACK already; the exchange then returns true and waiting is
// not lowered twice.
void CTftpTransferTable::Answered(CTftpTransferTicket::Place place)
{
    std::lock_guard lock(m_mutex);
    // Once its part is over it no longer counts as waiting.
    if (!place->second.holdsShare || std::exchange(place->second.answered, true)) return;
    --m_addresses[uint32_t(place->first >> 16)].waiting;
}

void CTftpTransferTable::LastBlockSent(CTftpTransferTicket::Place place, uint16_t number)
{
    std::lock_guard lock(m_mutex);
    place->second.lastBlock = number;
}

// Leaves sending set: until Finished brings the end time, the same request still counts as a
// repeat.
void CTftpTransferTable::LastAcked(CTftpTransferTicket::Place place)
{
    std::lock_guard lock(m_mutex);
    ReleaseShare(place->second, uint32_t(place->first >> 16));
}

// FindArrivedAcks holds the mutex while it peeks, so once -1 is stored here the listener no longer
// touches the socket and it may be closed.
void CTftpTransferTable::Watch(CTftpTransferTicket::Place place, int fd)
{
    std::lock_guard lock(m_mutex);
    place->second.fd = fd;
}

CTftpTransferTable::Admission CTftpTransferTable::AddressLimit(uint32_t address, const TftpListenerSettings& limits) const
{
    const auto found = m_addresses.find(address);
    // Compares what is held before the newcomer: with a share of 4, a transfer is let in at 3 held
    // and refused at 4.
    return found == m_addresses.end()                                   ? Admission::Started
           : found->second.transfers >= limits.TransfersPerAddress() ? Admission::AddressFull
           : found->second.waiting >= limits.maxWaitingPerAddress    ? Admission::AddressBusy
                                                                     : Admission::Started;
}

void CTftpTransferTable::FindArrivedAcks(uint32_t address, const TftpListenerSettings& limits)
{
    const uint64_t first = uint64_t(address) << 16;
    // Covers ports 0 to 0xFFFF of the address. The limit is asked again before each entry, so the
    // peeking stops once the address has room.
    for (auto it = m_running.lower_bound(first); AddressLimit(address, limits) != Admission::Started &&
                                                 it != m_running.end() && it->first <= (first | 0xFFFF);
         ++it) {
        CTftpTransferTicket::Entry& entry = it->second;
        uint16_t number = 0;
        if (!entry.holdsShare || (entry.answered && entry.lastBlock < 0) || entry.fd < 0 ||
            !AckQueued(entry.fd, it->first, number))
            continue;
        // Must come before ReleaseShare, which lowers waiting itself for an entry not yet
        // answered.
        if (!std::exchange(entry.answered, true)) --m_addresses[address].waiting;
        if (number == entry.lastBlock) ReleaseShare(entry, address);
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
    // Given back before the parked starts run, so that they do not find the old transfer still
    // counted against the address. With endedNs 500, a request parked at 500 is dropped as a
    // repeat and one at 501 starts.
    ReleaseShare(entry, uint32_t(place->first >> 16));
    std::vector<std::function<void()>> again;
    for (auto& [arrivedNs, start] : entry.parked)
        if (arrivedNs > endedNs) again.push_back(std::move(start));
    entry.parked.clear();
    return again;
}

void CTftpTransferTable::ReleaseShare(CTftpTransferTicket::Entry& entry, uint32_t address)
{
    if (!std::exchange(entry.holdsShare, false)) return;
    TftpAddressLoad& load = m_addresses[address];
    // Keeps waiting equal to the share holders without an ACK. The address's entry goes with its
    // last share, so m_addresses does not grow with every peer ever seen.
    if (!entry.answered) --load.waiting;
    if (--load.transfers <= 0) m_addresses.erase(address);
}

void CTftpTransferTable::End(CTftpTransferTicket::Place place)
{
    std::lock_guard lock(m_mutex);
    CTftpTransferTicket::Entry& entry = place->second;
    ReleaseShare(entry, uint32_t(place->first >> 16));
    // A transfer still marked as sending ended without Finished, so its end is now: the same
    // request that arrived earlier but is read later counts as a repeat.
    m_ended.push_back(Ended{place->first, std::move(entry.request), entry.sending ? TftpClockNs() : entry.endedNs});
    if (m_ended.size() > kEndedKept) m_ended.pop_front();
    m_running.erase(place);
    if (m_running.empty()) m_empty.notify_all();
}
