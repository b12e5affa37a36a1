/*
 * Waits on a transfer's socket until its own peer answers, the deadline passes, or the wait is
 * stopped, recalled or fails. The deadline is a fixed point in time, so datagrams from others do
 * not prolong the wait.
 */
#include "TftpAnswer.h"

#include "TftpPacket.h"
#include "TftpServer.h"
#include "TftpTransferTable.h"

#include <algorithm>
#include <cerrno>

namespace {

// Room for any answer a client may send: an ACK, or an ERROR with its message.
constexpr size_t kAnswerBytes = 2048;

}  // namespace

TftpAnswer WaitForTftpAnswer(CTftpServer& server, int fd, std::chrono::steady_clock::time_point deadline,
                             const TftpPeerCheck& isPeer, TftpDatagram& answer, const TftpWatch& watch)
{
    using namespace std::chrono;
    for (;;) {
        if (server.Stopping()) return TftpAnswer::Stopped;
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0) return TftpAnswer::Timeout;
        // Long waits are cut into periods, so the loop checks Stopping again in between; with 700
        // ms left and a period of 1000, it waits 700.
        const int period = int(std::min<long long>(left, server.Timings().answerWaitMs));
        const TftpWait wait = WaitTftpSocket(fd, server.StopHandle(), period, watch.recall);
        if (wait == TftpWait::Stopped) return TftpAnswer::Stopped;
        if (wait == TftpWait::Recalled) return TftpAnswer::Recalled;
        if (wait == TftpWait::Failed) return TftpAnswer::Failed;
        if (wait == TftpWait::Timeout) continue;
        if (watch.ticket) watch.ticket->BeforeReceive(fd);
        if (!ReceiveTftpDatagram(fd, kAnswerBytes, answer)) {
            // These errors do not end the transfer: nothing was there to read after all, or an
            // earlier datagram was refused.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNREFUSED) continue;
            return TftpAnswer::Failed;
        }
        if (isPeer(answer.peer)) return TftpAnswer::Datagram;
        // A stranger gets error 5 and the loop goes on, leaving the transfer with the real peer
        // undisturbed.
        SendTftpError(fd, 5, "Unknown transfer ID", answer.peer);
    }
}
