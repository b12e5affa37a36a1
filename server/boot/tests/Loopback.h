#pragma once
// Real TCP on 127.0.0.1 for the socket tests: a listener on a port the kernel chooses, and
// connected pairs made through it.
#include "platform/UniqueFd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class CLoopbackListener
{
public:
    CLoopbackListener() : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(m_fd.Get(), reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(m_fd.Get(), 64) != 0 ||
            getsockname(m_fd.Get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("loopback listener failed");
        m_port = ntohs(address.sin_port);
    }

    uint16_t Port() const { return m_port; }
    // Frees the port.
    void Close() { m_fd.Reset(); }

    // The next connection, or -1 when none came within the time.
    int Accept(int timeoutMs = 5000)
    {
        pollfd entry{m_fd.Get(), POLLIN, 0};
        if (poll(&entry, 1, timeoutMs) != 1) return -1;
        return accept4(m_fd.Get(), nullptr, nullptr, SOCK_CLOEXEC);
    }

    // A connected pair: the client end first.
    std::pair<CUniqueFd, CUniqueFd> Pair()
    {
        CUniqueFd client(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(m_port);
        if (connect(client.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("connect failed");
        CUniqueFd server(Accept());
        return {std::move(client), std::move(server)};
    }

private:
    CUniqueFd m_fd;
    uint16_t m_port = 0;
};

inline void WriteBytes(int fd, const std::vector<uint8_t>& bytes)
{
    if (send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) throw std::runtime_error("short write");
}

// Whatever arrives within the time, until n bytes came or the peer closed.
inline std::vector<uint8_t> ReadBytes(int fd, size_t n, int timeoutMs = 2000)
{
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    while (bytes.size() < n)
    {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, timeoutMs) != 1) break;
        const ssize_t got = recv(fd, buffer, std::min(sizeof buffer, n - bytes.size()), 0);
        if (got <= 0) break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}
