#pragma once
// A transfer's wait for its peer's answer. Datagrams from anyone else get ERROR 5 "Unknown
// transfer ID" and change nothing.
#include "TftpSocket.h"

#include <chrono>
#include <functional>

class CTftpServer;
class CTftpTransferTicket;

enum class TftpAnswer
{
    Datagram,
    Timeout,
    Stopped,
    Failed,
    // The firmware count held was recalled (see CTftpFile::RecallHandle); the wait may go on.
    Recalled,
};

using TftpPeerCheck = std::function<bool(const sockaddr_in&)>;

// What a transfer's wait also looks after: the recall of its firmware count (invalid while none is
// held), and its place in the table, where the peer's first ACK counts before it leaves the socket.
struct TftpWatch
{
    WaitHandle recall{};
    CTftpTransferTicket* ticket = nullptr;
};

TftpAnswer WaitForTftpAnswer(CTftpServer& server, int fd, std::chrono::steady_clock::time_point deadline,
                             const TftpPeerCheck& isPeer, TftpDatagram& answer, const TftpWatch& watch = {});
