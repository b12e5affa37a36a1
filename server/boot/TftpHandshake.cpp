/*
 * Brings a transfer from its OACK to the point where its data can be sent. SendUntilAnswered
 * repeats a packet until the peer acknowledges it, while HoldForSending runs the file's Hold
 * through RetryWhileLockBusy, so that the peer hears from the server during long lock waits. A
 * missing image or part ends in ReportFirmwareNotReady, after which the caller has nothing more to
 * answer.
 */
#include "TftpHandshake.h"

#include "EventLog.h"
#include "IPAddress.h"
#include "TftpAnswer.h"
#include "TftpPacket.h"
#include "TftpRecords.h"
#include "TftpServer.h"
#include "TftpTransferTable.h"

std::optional<uint16_t> SendUntilAnswered(CTftpServer& server, int fd, const std::vector<uint8_t>& packet,
                                          const sockaddr_in& peer, int sends, int waitMs, bool sent,
                                          CTftpTransferTicket& ticket)
{
    const auto isPeer = [&peer](const sockaddr_in& sender) { return SameTftpEndpoint(sender, peer); };
    for (int send = 0; send < sends; ++send) {
        // A packet already sent counts as the first of the sends: with sends at 3 and sent true,
        // two more go out, and each of the three has its own wait.
        if ((send > 0 || !sent) && SendTftpPacket(fd, packet, peer) != 0) return std::nullopt;
        // Set once per send, so that unexpected packets from the peer cannot prolong the wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            TftpDatagram answer;
            // No recall handle is passed, so this wait does not look out for a recall.
            const TftpAnswer result = WaitForTftpAnswer(server, fd, deadline, isPeer, answer, {{}, &ticket});
            if (result == TftpAnswer::Timeout) break;
            if (result != TftpAnswer::Datagram) return std::nullopt;
            uint16_t number = 0;
            if (ParseTftpAck(answer.bytes.data(), answer.bytes.size(), number)) {
                ticket.Answered();
                return number;
            }
            // Other packets are dropped and the wait goes on to the same deadline.
            if (TftpOpcodeOf(answer.bytes.data(), answer.bytes.size()) == TFTP_ERROR) return std::nullopt;
        }
    }
    return std::nullopt;
}

TftpFetch RetryWhileLockBusy(CTftpServer& server, int fd, const sockaddr_in& peer,
                             const std::vector<uint8_t>& keepAlive, const std::function<TftpFetch()>& fetch)
{
    for (int waits = 1;; ++waits) {
        const TftpFetch result = fetch();
        if (result != TftpFetch::LockBusy) return result;
        // Checked before the keep-alive: with lockWaits at 3, fetch runs up to three times with
        // two keep-alives between.
        if (waits >= server.Timings().lockWaits || server.Stopping()) return result;
        if (!keepAlive.empty() && SendTftpPacket(fd, keepAlive, peer) != 0) return result;
    }
}

TftpFetch HoldForSending(CTftpServer& server, int fd, const sockaddr_in& peer, const std::vector<uint8_t>& keepAlive,
                         CTftpFile& file, const CTftpTransferTicket& ticket)
{
    const TftpFetch held = RetryWhileLockBusy(server, fd, peer, keepAlive, [&] {
        return file.Hold(server.Units(), ticket.Address(), ticket.UnitShare(), server.Timings().lockWaitMs);
    });
    // Ready without the part falls through and is answered like a missing image.
    if (held == TftpFetch::LockBusy || held == TftpFetch::Replaced || (held == TftpFetch::Ready && file.Present()))
        return held;
    ReportFirmwareNotReady(server, fd, peer);
    return TftpFetch::FirmwareNotLoaded;
}

void ReportFirmwareNotReady(CTftpServer& server, int fd, const sockaddr_in& peer)
{
    SendTftpError(fd, 1, "Firmware not ready.", peer);
    server.Records().WriteEventLog(EVENTLOG_ERROR_TYPE, "Firmware not ready when requested. Requested by Terminal at IP " +
                                                            FormatIPv4(peer.sin_addr.s_addr));
}
