/*
 * Opens IPv4 datagram sockets and moves single packets through them. A caller opens a descriptor,
 * waits on it together with its stop event, then receives without blocking, so a wake-up with
 * nothing to read returns at once. Two options set at opening make the kernel attach the local
 * address and arrival time that the receive step unpacks. No state is kept between calls.
 */
#include "TftpSocket.h"

#include "TftpPacket.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <ctime>

CUniqueFd OpenTftpSocket(const std::string& bindAddress, uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // inet_pton leaves errno alone for malformed text, so the error is set by hand.
    if (!ParseTftpAddress(bindAddress.empty() ? "0.0.0.0" : bindAddress, address.sin_addr.s_addr)) {
        errno = EINVAL;
        return CUniqueFd();
    }
    CUniqueFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (fd.Get() < 0) return fd;
    const int on = 1;
    // The results of both options are ignored: without them the socket still carries packets, and
    // datagrams keep INADDR_ANY and 0 as address and time.
    setsockopt(fd.Get(), IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    setsockopt(fd.Get(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    if (bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Reset may change errno, so the error of bind is carried across it.
        const int error = errno;
        fd.Reset();
        errno = error;
    }
    return fd;
}

uint16_t TftpSocketPort(int fd)
{
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
    return ntohs(address.sin_port);
}

bool SameTftpEndpoint(const sockaddr_in& a, const sockaddr_in& b)
{
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

bool ParseTftpAddress(const std::string& text, uint32_t& address)
{
    in_addr parsed{};
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return false;
    // Written only on success; a failed parse leaves the caller's value as it was.
    address = parsed.s_addr;
    return true;
}

int SendTftpPacket(int fd, const std::vector<uint8_t>& packet, const sockaddr_in& peer)
{
    const ssize_t sent = sendto(fd, packet.data(), packet.size(), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
    return sent < 0 ? errno : 0;
}

int SendTftpError(int fd, uint16_t code, const std::string& message, const sockaddr_in& peer)
{
    return SendTftpPacket(fd, BuildTftpError(code, message), peer);
}

TftpWait WaitTftpSocket(int fd, WaitHandle stop, int timeoutMs, WaitHandle recall)
{
    const WaitHandle handles[] = {stop, recall};
    const size_t count = recall.fd >= 0 ? 2 : 1;
    const int result = PollHandles(std::span(handles, count), timeoutMs, fd);
    if (result == 0) return TftpWait::Stopped;
    // The socket is numbered after the handles, so its result equals count. With stop alone, 1 is
    // the socket; with a recall handle, 1 is the recall and 2 the socket. This test must therefore
    // come before the one for 1.
    if (result == int(count)) return TftpWait::Readable;
    if (result == 1) return TftpWait::Recalled;
    return result == WAIT_TIMEOUT ? TftpWait::Timeout : TftpWait::Failed;
}

int64_t TftpClockNs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool ReceiveTftpDatagram(int fd, size_t capacity, TftpDatagram& datagram)
{
    // Sized for the kernel to fill, then cut to the received length; a longer datagram loses its
    // tail.
    datagram.bytes.resize(capacity);
    datagram.localAddress = INADDR_ANY;
    datagram.arrivedNs = 0;
    iovec buffer{datagram.bytes.data(), capacity};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo)) + CMSG_SPACE(sizeof(timespec))];
    msghdr message{};
    message.msg_name = &datagram.peer;
    message.msg_namelen = sizeof datagram.peer;
    message.msg_iov = &buffer;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t received = recvmsg(fd, &message, MSG_DONTWAIT);
    // An empty datagram counts as nothing received, so true comes with at least one byte.
    if (received <= 0) {
        datagram.bytes.clear();
        return false;
    }
    datagram.bytes.resize(size_t(received));
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO)
            datagram.localAddress = reinterpret_cast<const in_pktinfo*>(CMSG_DATA(header))->ipi_spec_dst.s_addr;
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_TIMESTAMPNS) {
            timespec arrived{};
            // Copied out, so the payload's alignment does not matter.
            std::memcpy(&arrived, CMSG_DATA(header), sizeof arrived);
            datagram.arrivedNs = int64_t(arrived.tv_sec) * 1000000000 + arrived.tv_nsec;
        }
    }
    return true;
}
