#include "TftpTransfer.h"

#include "EventLog.h"
#include "IPAddress.h"
#include "IpAdapterInfo.h"
#include "StringEx.h"
#include "TftpAnswer.h"
#include "TftpBlockPacer.h"
#include "TftpBlockSize.h"
#include "TftpFile.h"
#include "TftpHandshake.h"
#include "TftpPacket.h"
#include "TftpRecords.h"
#include "TftpServer.h"
#include "TftpTransferTable.h"

#include <algorithm>
#include <optional>

namespace {

// Names are compared on their first 10 characters: only names of up to 9 are known.
constexpr size_t kKnownOptionName = 9;
constexpr TftpRequestLimits kRequestLimits{15, 55, 50};
// Time-outs without an ACK from the master that end a transfer.
constexpr int kMasterTimeouts = 6;

struct RequestOptions
{
    int blockSize = kTftpDefaultBlockSize;
    bool optionsSeen = false;
    bool multicast = false;
    // INADDR_ANY without a "server" option, or when it names no address of this machine.
    uint32_t serverAddress = 0;
};

RequestOptions ReadOptions(const TftpRequestFields& fields, const TftpSettingsValues& settings,
                           CIpAdapterInfo& adapters)
{
    RequestOptions options;
    for (const auto& [name, value] : fields.options) {
        if (name.size() > kKnownOptionName) continue;
        if (EqualNoCase(name, "blksize")) {
            if (const std::optional<int> size = ParseTftpBlockSize(value)) options.blockSize = *size;
            options.optionsSeen = true;
        } else if (EqualNoCase(name, "multicast")) {
            options.multicast = settings.EnableMulticast;
            options.optionsSeen = true;
        } else if (EqualNoCase(name, "server")) {
            uint32_t address = 0;
            options.serverAddress = ParseTftpAddress(value, address) && adapters.FindAdapter(address) ? address : 0;
        }
    }
    return options;
}

bool GroupAddress(const TftpSettingsValues& settings, sockaddr_in& group)
{
    group = {};
    group.sin_family = AF_INET;
    group.sin_port = htons(uint16_t(settings.MulticastPort));
    return settings.MulticastPort > 0 && settings.MulticastPort <= 65535 &&
           ParseTftpAddress(settings.MulticastAddress, group.sin_addr.s_addr) &&
           IN_MULTICAST(ntohl(group.sin_addr.s_addr));
}

const char* StatusText(bool firmware) { return firmware ? "Downloading" : "Booting"; }

class CStatusWriter
{
public:
    CStatusWriter(CTftpServer& server, const TftpSettingsValues& settings)
        : m_writer(server.Status()), m_database(settings.Database)
    {
    }
    void Write(const sockaddr_in& client, const std::string& status, int seconds)
    {
        if (m_database) m_writer.SetBootStatus(*m_database, FormatIPv4(client.sin_addr.s_addr), status, seconds);
    }

private:
    CTftpStatusWriter& m_writer;
    CDBThread* m_database;
};

}  // namespace

TftpTransferResult TransferTftpBlocks(CTftpServer& server, int fd, const sockaddr_in& peer, CTftpFile& file,
                                      int blockSize, bool multicast, const TftpRequest& request,
                                      TftpSession*& session, CTftpTransferTicket& ticket,
                                      const std::vector<uint8_t>& keepAlive)
{
    using namespace std::chrono;
    const TftpSettingsValues& settings = request.settings;
    const TftpTimings& timings = server.Timings();
    CTftpSessionList& sessions = server.Sessions();
    CStatusWriter status(server, settings);
    const bool firmware = file.IsFirmware();
    sockaddr_in group{};
    sockaddr_in master = peer;
    const uint32_t serverAddress = session ? session->serverAddress : 0;
    // The first master joined before its stream starts.
    auto masterJoined = steady_clock::now();
    std::optional<CTftpBlockPacer> pacer;
    if (multicast) {
        pacer.emplace(file.Length() / size_t(blockSize) + 1, sessions.LastGap(serverAddress));
        GroupAddress(settings, group);
        in_addr interface{serverAddress};
        setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &interface, sizeof interface);
        const unsigned char ttl = uint8_t(std::min<uint32_t>(settings.MulticastTTL, 255));
        setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    }
    const auto isPeer = [&](const sockaddr_in& sender) {
        return multicast ? sessions.IsClient(*session, sender) : SameTftpEndpoint(sender, peer);
    };
    // Block numbers counted without the 16-bit roll-over of the wire.
    uint64_t nextBlock = 1, sentBlock = 0, lastBlock = 0;
    size_t sentCount = 0;
    int64_t lastMasterAck = -1;
    bool handedOver = false;
    int retries = 0;
    TftpTransferResult result = TftpTransferResult::Success;
    // First written just after the first block: no database write delays it.
    auto statusDue = steady_clock::time_point::max();
    // A multicast stream starts when its master asks for it.
    bool waitOnly = multicast;
    bool started = false;
    std::vector<uint8_t> packet;
    // Kept over the blocks, so that waiting for an answer allocates nothing.
    TftpDatagram answer;

    while (!server.Stopping()) {
        bool finished = false;
        // The block sent last goes again as it was built; a new one is read under a count of the lock.
        if (!waitOnly && (nextBlock != sentBlock || packet.empty())) {
            if (!started) {
                // Only now, with the peer's first ACK in (or no OACK to answer), the firmware is held.
                const TftpFetch held = HoldForSending(server, fd, master, keepAlive, file, ticket);
                if (held == TftpFetch::LockBusy && !server.Stopping()) SendTftpError(fd, 4, "File Error", master);
                if (held != TftpFetch::Ready) return TftpTransferResult::Stopped;
            } else if (!file.Held()) {
                // The count went elsewhere while the master was silent; the last block keeps it waiting.
                if (HoldForSending(server, fd, master, packet, file, ticket) != TftpFetch::Ready)
                    return server.Stopping() ? TftpTransferResult::Stopped : TftpTransferResult::Failure;
            }
            const size_t length = file.Length();
            const uint64_t offset = (nextBlock - 1) * uint64_t(blockSize);
            if (offset > length) return TftpTransferResult::Failure;
            sentCount = std::min(size_t(blockSize), size_t(length - offset));
            if (multicast && sentCount < size_t(blockSize)) lastBlock = nextBlock;
            if (sentCount < size_t(blockSize) && SameTftpEndpoint(master, peer)) ticket.LastBlockSent(uint16_t(nextBlock));
            if (!file.Read(size_t(offset), sentCount, StartTftpData(uint16_t(nextBlock), sentCount, packet)))
                return TftpTransferResult::Failure;
        }
        if (!waitOnly) {
            const bool toMaster =
                !multicast || (settings.EnableSmartMulticast && sessions.ClientCount(*session) == 1);
            if (pacer) pacer->BeforeSend(nextBlock, masterJoined);
            if (SendTftpPacket(fd, packet, toMaster ? master : group) != 0) return TftpTransferResult::Failure;
            sentBlock = nextBlock;
            if (!started) {
                status.Write(peer, StatusText(firmware), firmware ? 15 : 10);
                statusDue = steady_clock::now() + milliseconds(timings.statusRefreshMs);
            }
            started = true;
        }
        waitOnly = false;
        const auto deadline = steady_clock::now() + milliseconds(timings.sendTimeoutMs);
        for (;;) {
            const TftpAnswer wait =
                WaitForTftpAnswer(server, fd, deadline, isPeer, answer, {file.RecallHandle(), &ticket});
            if (wait == TftpAnswer::Recalled) {
                // The block is built: the count is needed again only for the next one.
                file.Release();
                continue;
            }
            if (wait == TftpAnswer::Stopped) return TftpTransferResult::Stopped;
            if (wait == TftpAnswer::Failed) return TftpTransferResult::Failure;
            if (wait == TftpAnswer::Timeout) {
                // The sixth time-out since the master's last ACK ends it.
                if (++retries >= kMasterTimeouts) {
                    result = TftpTransferResult::Failure;
                    finished = true;
                }
                break;
            }
            const uint8_t* bytes = answer.bytes.data();
            const size_t size = answer.bytes.size();
            const bool fromMaster = SameTftpEndpoint(answer.peer, master);
            uint16_t number = 0;
            const bool ack = ParseTftpAck(bytes, size, number);
            // Counted before any database write: the listener judges the peer's next request by it.
            if (ack && fromMaster) ticket.Answered();
            if (steady_clock::now() >= statusDue) {
                statusDue = steady_clock::now() + milliseconds(timings.statusRefreshMs);
                if (multicast)
                    for (const sockaddr_in& client : sessions.Clients(*session)) status.Write(client, StatusText(firmware), 15);
                else
                    status.Write(peer, StatusText(firmware), 10);
            }
            if (ack) {
                if (fromMaster && !multicast) {
                    // Only the ACK of the block just sent counts; a time-out resends.
                    if (number != uint16_t(sentBlock) || sentBlock == 0) continue;
                    retries = 0;
                    nextBlock = sentBlock + 1;
                    finished = sentCount < size_t(blockSize);
                    break;
                }
                if (fromMaster) {
                    // The block nearest the one just sent with that 16-bit number: a master may be
                    // behind it (a new master) or ahead of it (it kept blocks of the group).
                    const int64_t acked = int64_t(sentBlock) + int16_t(uint16_t(number - uint16_t(sentBlock)));
                    // A late ACK changes nothing, except a new master's first, which says where it stands.
                    if (!handedOver && acked <= lastMasterAck) continue;
                    handedOver = false;
                    lastMasterAck = acked;
                    retries = 0;
                    nextBlock = uint64_t(std::max<int64_t>(acked, 0)) + 1;
                    finished = lastBlock != 0 && uint64_t(acked) == lastBlock;
                    break;
                }
                if (multicast && lastBlock != 0 && number == uint16_t(lastBlock) &&
                    sessions.RemoveClient(*session, answer.peer))
                    status.Write(answer.peer, "Booting", 20);
                continue;
            }
            if (TftpOpcodeOf(bytes, size) == TFTP_ERROR) {
                if (fromMaster) {
                    finished = true;
                    break;
                }
                if (multicast) sessions.RemoveClient(*session, answer.peer);
            }
        }
        if (!finished) continue;
        if (SameTftpEndpoint(master, peer))
            ticket.Finished(result == TftpTransferResult::Success ? answer.arrivedNs : TftpClockNs());
        if (!multicast) {
            if (result == TftpTransferResult::Success) status.Write(peer, "Booting", 20);
            return result;
        }
        if (result == TftpTransferResult::Failure &&
            (!settings.EnableSmartMulticast || sessions.ClientCount(*session) > 1) && settings.Database)
            server.Records().AddMulticastFailure(*settings.Database, FormatIPv4(master.sin_addr.s_addr));
        status.Write(master, "Booting", 20);
        const std::optional<TftpSessionClient> next = sessions.FinishMaster(*session);
        if (!next) {
            session = nullptr;
            sessions.KeepGap(serverAddress, pacer->CurrentGap());
            return result;
        }
        // The next client takes over; its first ACK names the block from which it needs the stream.
        master = next->address;
        masterJoined = next->joined;
        if (SendTftpPacket(fd, BuildTftpOack({{"m_master", "1"}}), master) != 0) return TftpTransferResult::Failure;
        nextBlock = 1;
        handedOver = true;
        waitOnly = true;
    }
    return TftpTransferResult::Stopped;
}

void TftpTransferThread(CTftpServer& server, TftpRequest request, CTftpTransferTicket& ticket)
{
    const TftpSettingsValues& settings = request.settings;
    const sockaddr_in peer = request.datagram.peer;
    const std::string peerText = FormatIPv4(peer.sin_addr.s_addr);
    TftpRequestFields fields;
    CUniqueFd socket = OpenTftpTransfer(request.datagram, request.bindAddress, kRequestLimits, fields);
    if (socket.Get() < 0) return;
    const int fd = socket.Get();
    const CTftpAckWatch watch(ticket, fd);
    // The adapters are read only for a "server" option and the block size.
    CIpAdapterInfo adapters;
    RequestOptions options = ReadOptions(fields, settings, adapters);
    sockaddr_in group{};
    // Without a usable group there is nothing to stream to.
    if (options.multicast && !GroupAddress(settings, group)) options.multicast = false;
    const bool firmware = IsTftpFirmwareName(fields.fileName);
    const int blockSize = std::max(std::min(options.blockSize, TftpBlockLimit(settings.MaxFirmwarePacketSize,
                                                                              options.serverAddress, adapters)),
                                   kTftpDefaultBlockSize);
    const std::vector<uint8_t> keepAlive = BuildTftpOack({{"blksize", std::to_string(blockSize)}});

    ITftpRecords& records = server.Records();
    CTftpFile file;
    std::string path;
    const TftpFetch fetch = RetryWhileLockBusy(server, fd, peer, keepAlive, [&] {
        return FetchTftpFile(server.Firmware(), server.Modules(), server.Units(), peer.sin_addr.s_addr, settings.BaseDirectory, fields.fileName,
                             server.Timings().lockWaitMs, file, path);
    });
    if (fetch != TftpFetch::Ready) {
        if (fetch == TftpFetch::LockBusy && server.Stopping()) return;
        if (fetch == TftpFetch::FirmwareNotLoaded)
            records.WriteEventLog(EVENTLOG_WARNING_TYPE, "Firmware not ready when requested");
        else if (fetch == TftpFetch::InvalidName || fetch == TftpFetch::NotFound)
            records.WriteEventLog(EVENTLOG_WARNING_TYPE, "TFTP: File " + path + " not found");
        else if (fetch == TftpFetch::DecryptFailed)
            records.WriteEventLog(EVENTLOG_WARNING_TYPE, "Error decrypting " + path);
        SendTftpError(fd, 4, "File Error", peer);
        return;
    }

    if (options.multicast && settings.EnableSmartMulticast && settings.Database &&
        records.HasMulticastFailure(*settings.Database, peerText))
        options.multicast = false;
    TftpSession* session = nullptr;
    bool master = true, joined = false;
    if (options.multicast) {
        switch (server.Sessions().Join(fields.fileName, options.serverAddress, peer, session, master)) {
        case CTftpSessionList::JoinResult::Created:
            break;
        case CTftpSessionList::JoinResult::Joined:
            joined = true;
            break;
        case CTftpSessionList::JoinResult::Repeated:
            // Asked again while still listed: this time it is served alone.
            options.multicast = false;
            break;
        }
    }
    std::vector<uint8_t> oack;
    if (options.optionsSeen) {
        std::vector<std::pair<std::string, std::string>> pairs{{"blksize", std::to_string(blockSize)}};
        if (options.multicast) {
            pairs.insert(pairs.end(), {{"tsize", std::to_string(file.Length())},
                                       {"m_addr", settings.MulticastAddress},
                                       {"m_port", std::to_string(settings.MulticastPort)},
                                       {"m_master", master ? "1" : "0"},
                                       {"igmp_ver", std::to_string(settings.IGMPVersion)},
                                       {"igmp_ttl", std::to_string(settings.IGMPTTL)}});
        }
        oack = BuildTftpOack(pairs);
    }
    // A stream's master answers its OACK inside the stream; a lone peer answers it before the first block.
    const bool answersOack = !options.multicast && !oack.empty();
    if (!oack.empty() && !answersOack) SendTftpPacket(fd, oack, peer);
    // The session's owner serves a client that joined.
    if (joined) {
        // It waits for no ACK of its own: the stream's owner reads them.
        ticket.Answered();
        ticket.Finished();
        CStatusWriter(server, settings).Write(peer, StatusText(firmware), firmware ? 15 : 10);
        return;
    }

    TftpTransferResult result = TftpTransferResult::Failure;
    if (!file.Present()) {
        // Only a firmware part can be missing.
        ReportFirmwareNotReady(server, fd, peer);
        result = TftpTransferResult::Stopped;
    } else if (answersOack &&
               !SendUntilAnswered(server, fd, oack, peer, kMasterTimeouts, server.Timings().sendTimeoutMs, false,
                                  ticket)) {
        result = server.Stopping() ? TftpTransferResult::Stopped : TftpTransferResult::Failure;
    } else {
        result = TransferTftpBlocks(server, fd, peer, file, blockSize, options.multicast, request, session, ticket,
                                    keepAlive);
    }
    // Its part is over: its session, firmware count and its address's share go back before the
    // failure is recorded; its place in MaxTftpTransfers goes only once the thread ends.
    if (session) server.Sessions().Remove(*session);
    file.Release();
    ticket.Finished();
    if (result == TftpTransferResult::Failure)
        records.AddFailedDownload(firmware ? "Firmware download to client '" + peerText + "' failed"
                                           : "TFTP of file '" + fields.fileName + "' to client '" + peerText +
                                                 "' failed");
}
