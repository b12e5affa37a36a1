#pragma once
// The fuzz input as a peer's bytes: written into one end of a socketpair whose sending side is
// then shut, so the readers under test meet the bytes and then the end of the connection.
#include "platform/UniqueFd.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

// Stays within the socketpair's buffer, so the write never waits.
constexpr size_t kFuzzWireBytes = 60000;

// The end to read from; empty when no pair could be made.
inline CUniqueFd FuzzPeerBytes(const uint8_t* data, size_t size)
{
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return CUniqueFd();
    CUniqueFd reader(fds[0]);
    CUniqueFd writer(fds[1]);
    size = std::min(size, kFuzzWireBytes);
    for (size_t sent = 0; sent < size;)
    {
        const ssize_t put = send(writer.Get(), data + sent, size - sent, MSG_NOSIGNAL);
        if (put <= 0) break;
        sent += static_cast<size_t>(put);
    }
    shutdown(writer.Get(), SHUT_WR);
    return reader;
}
