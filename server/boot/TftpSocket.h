#pragma once
// The UDP sockets of the TFTP server: the listener's and one per transfer, all bound to the
// server's TFTP address.
#include "platform/UniqueFd.h"
#include "platform/Wait.h"

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A UDP socket bound to the address and port (0: any free port); errno is kept on failure.
CUniqueFd OpenTftpSocket(const std::string& bindAddress, uint16_t port);
// The port the socket is bound to, 0 when unknown.
uint16_t TftpSocketPort(int fd);

// Address and port alike.
bool SameTftpEndpoint(const sockaddr_in& a, const sockaddr_in& b);
// A dotted IPv4 address in network byte order; false for anything else.
bool ParseTftpAddress(const std::string& text, uint32_t& address);

// 0, or the errno of the failed send.
int SendTftpPacket(int fd, const std::vector<uint8_t>& packet, const sockaddr_in& peer);
// One ERROR packet; 0 or the errno of the failed send.
int SendTftpError(int fd, uint16_t code, const std::string& message, const sockaddr_in& peer);

// A datagram with its sender, the local address it came to (INADDR_ANY when not told) and when the
// kernel received it (nanoseconds of the real-time clock, 0 when not told): one clock for every
// socket, so that datagrams of one peer to two sockets can be put in order.
struct TftpDatagram
{
    std::vector<uint8_t> bytes;
    sockaddr_in peer{};
    uint32_t localAddress = 0;
    int64_t arrivedNs = 0;
};

// Now on the clock of arrivedNs.
int64_t TftpClockNs();

enum class TftpWait
{
    Readable,
    Timeout,
    Stopped,
    Failed,
    // The recall event (when one was given) came first.
    Recalled,
};

// Waits up to timeoutMs for the socket, the stop event, or the recall event when its fd is valid.
TftpWait WaitTftpSocket(int fd, WaitHandle stop, int timeoutMs, WaitHandle recall = {});
// Receives one datagram of at most capacity bytes; false when nothing came or the receive failed
// (errno kept).
bool ReceiveTftpDatagram(int fd, size_t capacity, TftpDatagram& datagram);
