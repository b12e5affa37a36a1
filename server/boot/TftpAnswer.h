#pragma once
// A transfer's wait for its peer's answer. Datagrams from anyone else get ERROR 5 "Unknown
// transfer ID" and change nothing.
#include "TftpSocket.h"

#include <chrono>
#include <functional>

class CTftpServer;

enum class TftpAnswer
{
    Datagram,
    Timeout,
    Stopped,
    Failed,
};

using TftpPeerCheck = std::function<bool(const sockaddr_in&)>;

TftpAnswer WaitForTftpAnswer(CTftpServer& server, int fd, std::chrono::steady_clock::time_point deadline,
                             const TftpPeerCheck& isPeer, TftpDatagram& answer);
