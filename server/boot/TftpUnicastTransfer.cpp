#include "TftpUnicastTransfer.h"

#include "EventLog.h"
#include "IpAdapterInfo.h"
#include "IPAddress.h"
#include "StringEx.h"
#include "TftpAnswer.h"
#include "TftpBlockSize.h"
#include "TftpFile.h"
#include "TftpHandshake.h"
#include "TftpPacket.h"
#include "TftpRecords.h"
#include "TftpServer.h"
#include "TftpTransferTable.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr int kSendsPerBlock = 5;

// Ends as the request ends: true when the last block was acknowledged.
bool SendBlocks(CTftpServer& server, int fd, const sockaddr_in& peer, CTftpFile& file, int blockSize,
                CTftpTransferTicket& ticket)
{
    const auto isPeer = [&peer](const sockaddr_in& sender) { return SameTftpEndpoint(sender, peer); };
    std::vector<uint8_t> packet;
    // Kept over the blocks, so that waiting for an answer allocates nothing.
    TftpDatagram answer;
    size_t offset = 0;
    // Past 65535 blocks the number rolls over to 0, as common clients expect.
    for (uint16_t block = 1;; ++block) {
        // The count went to a transfer that waited: the last block again keeps the peer waiting.
        if (!file.Held() && HoldForSending(server, fd, peer, packet, file, ticket) != TftpFetch::Ready) return false;
        const size_t count = std::min(size_t(blockSize), file.Length() - offset);
        if (!file.Read(offset, count, StartTftpData(block, count, packet))) return false;
        if (count < size_t(blockSize)) ticket.LastBlockSent(block);
        bool acknowledged = false;
        for (int send = 0; send < kSendsPerBlock && !acknowledged; ++send) {
            if (server.Stopping() || SendTftpPacket(fd, packet, peer) != 0) return false;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(server.Timings().answerWaitMs);
            for (;;) {
                const TftpAnswer result =
                    WaitForTftpAnswer(server, fd, deadline, isPeer, answer, {file.RecallHandle(), &ticket});
                if (result == TftpAnswer::Timeout) break;
                if (result == TftpAnswer::Recalled) {
                    // The block is built: the count is needed again only for the next one.
                    file.Release();
                    continue;
                }
                if (result != TftpAnswer::Datagram) return false;
                const uint8_t* bytes = answer.bytes.data();
                uint16_t number = 0;
                if (ParseTftpAck(bytes, answer.bytes.size(), number)) {
                    ticket.Answered();
                    if (number == block) {
                        acknowledged = true;
                        break;
                    }
                    // A duplicate of the previous block's ACK (or the ACK of the OACK) changes nothing.
                    if (number == uint16_t(block - 1)) continue;
                    return false;
                }
                // The client gave up.
                if (TftpOpcodeOf(bytes, answer.bytes.size()) == TFTP_ERROR) return false;
            }
        }
        if (!acknowledged) return false;
        offset += count;
        if (count < size_t(blockSize)) {
            ticket.Finished(answer.arrivedNs);
            return true;
        }
    }
}

}  // namespace

void TftpUnicastTransferThread(CTftpServer& server, tftp_t_nonmc request, CTftpTransferTicket& ticket)
{
    const sockaddr_in& peer = request.datagram.peer;
    const std::string peerText = FormatIPv4(peer.sin_addr.s_addr);
    TftpRequestFields fields;
    CUniqueFd socket = OpenTftpTransfer(request.datagram, request.bindAddress, TftpRequestLimits{}, fields);
    if (socket.Get() < 0) return;
    const int fd = socket.Get();
    const CTftpAckWatch watch(ticket, fd);
    int blockSize = kTftpDefaultBlockSize;
    bool asked = false;
    for (const auto& [name, value] : fields.options)
        if (EqualNoCase(name, "blksize")) {
            asked = true;
            if (const std::optional<int> size = ParseTftpBlockSize(value)) blockSize = *size;
        }
    CIpAdapterInfo adapters;
    blockSize =
        std::min(blockSize, TftpBlockLimit(request.maxFirmwarePacketSize, request.datagram.localAddress, adapters));

    // Sent whether or not the request asked for it; a block size below 512 goes without, and the
    // keep-alive with it.
    const bool withOack = blockSize >= kTftpDefaultBlockSize;
    const std::vector<uint8_t> oack =
        withOack ? BuildTftpOack({{"blksize", std::to_string(blockSize)}}) : std::vector<uint8_t>{};
    if (withOack && SendTftpPacket(fd, oack, peer) != 0) return;

    CTftpFile file;
    std::string path;
    switch (RetryWhileLockBusy(server, fd, peer, oack, [&] {
        return FetchTftpFile(server.Firmware(), server.Modules(), server.Units(), peer.sin_addr.s_addr, request.baseDirectory, fields.fileName,
                             server.Timings().lockWaitMs, file, path);
    })) {
    case TftpFetch::Ready:
        if (file.Present()) break;
        [[fallthrough]];
    case TftpFetch::FirmwareNotLoaded:
        ReportFirmwareNotReady(server, fd, peer);
        return;
    case TftpFetch::InvalidName:
        SendTftpError(fd, 4, "Invalid filename", peer);
        return;
    case TftpFetch::NotFound:
        SendTftpError(fd, 1, "File Not Found.", peer);
        server.Records().WriteEventLog(EVENTLOG_WARNING_TYPE,
                                       "File " + path + " not found. Requested by Terminal at IP " + peerText);
        return;
    default:
        // The firmware lock stayed busy, or a module does not decrypt: ends without an answer.
        return;
    }
    // A firmware count is taken only for a peer that answers. A client that did not ask for the
    // option does not answer the OACK: its first block follows at once.
    if (withOack && asked) {
        if (!SendUntilAnswered(server, fd, oack, peer, kSendsPerBlock, server.Timings().answerWaitMs, true, ticket))
            return;
    }
    if (HoldForSending(server, fd, peer, oack, file, ticket) != TftpFetch::Ready) return;
    SendBlocks(server, fd, peer, file, blockSize, ticket);
}
