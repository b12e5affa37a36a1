/*
 * Repeats recv and send until a whole item has moved, so callers see neither short transfers nor
 * EINTR. The socket is always tried first, and poll is entered only after a call reports EAGAIN.
 * Failures come back through the error argument; nothing here throws.
 */
#include "SocketIo.h"

#include "platform/Wait.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>

namespace {

bool IsNonBlocking(int fd)
{
    const int mode = fcntl(fd, F_GETFL);
    return mode >= 0 && (mode & O_NONBLOCK);
}

// True when the descriptor turned ready (or failed, which the next call reports) within the time.
bool WaitFor(int fd, short events, int timeoutMs)
{
    pollfd entry{fd, events, 0};
    for (;;)
    {
        const int ready = poll(&entry, 1, timeoutMs);
        if (ready >= 0) return ready > 0;
        if (errno != EINTR) return true;
    }
}

}  // namespace

size_t ReadFully(int fd, uint8_t* buffer, size_t n, int flags, ReadWait wait, int& error)
{
    size_t received = 0;
    while (received < n)
    {
        const ssize_t got = recv(fd, buffer + received, n - received, flags);
        if (got > 0)
        {
            received += static_cast<size_t>(got);
            continue;
        }
        if (got == 0)
        {
            error = ECONNRESET;
            return received;
        }
        if (errno == EINTR) continue;
        // May still hold EAGAIN after a wait that succeeded, so error has no meaning when all n
        // bytes are returned.
        error = errno;
        if (error != EAGAIN) return received;
        // A blocking socket has already waited its SO_RCVTIMEO.
        if (!IsNonBlocking(fd))
        {
            error = ETIMEDOUT;
            return received;
        }
        // Chosen anew on each pass: with idleMs -1 and partialMs 5000, the first byte may take
        // forever, but each later gap only 5 seconds. A 0 returns at once with EAGAIN still in
        // error.
        const int waitMs = received ? wait.partialMs : wait.idleMs;
        if (waitMs == 0) return received;
        if (!WaitFor(fd, POLLIN, waitMs))
        {
            error = ETIMEDOUT;
            return received;
        }
    }
    return received;
}

ptrdiff_t WriteFully(int fd, const uint8_t* buffer, size_t n, int& error)
{
    size_t sent = 0;
    while (sent < n)
    {
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE; without it SIGPIPE could end the
        // process.
        const ssize_t put = send(fd, buffer + sent, n - sent, MSG_NOSIGNAL);
        if (put >= 0)
        {
            sent += static_cast<size_t>(put);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN)
        {
            WaitFor(fd, POLLOUT, INFINITE);
            continue;
        }
        error = errno;
        return -1;
    }
    return static_cast<ptrdiff_t>(n);
}

int GetReceiveTimeoutMs(int fd)
{
    timeval value{};
    socklen_t size = sizeof value;
    if (getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, &size) != 0) return 0;
    // 2 s and 500000 us give 2500; a remainder below one millisecond is dropped.
    return static_cast<int>(value.tv_sec * 1000 + value.tv_usec / 1000);
}

void SetReceiveTimeoutMs(int fd, int milliseconds)
{
    // 1500 becomes 1 s and 500000 us, because tv_usec has to stay below one million.
    const timeval value{milliseconds / 1000, (milliseconds % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
}
