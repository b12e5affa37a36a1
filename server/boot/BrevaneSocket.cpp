/*
 * Wraps one stream descriptor and turns the outcome of each call into a count or -1, with the
 * errno kept in m_lastError. Both receive calls end in ReceiveWaiting and differ only in the two
 * waits they pass: one for the first byte, one for a stall after data has begun. SetReceiveTimeout
 * supplies the default for the stall wait, so it belongs before the first receive.
 */
#include "BrevaneSocket.h"

#include "SocketIo.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>

void BrevaneSocket::Attach(int handle)
{
    m_handle.Reset(handle);
    m_lastError = 0;
}

void BrevaneSocket::Shutdown()
{
    if (m_handle.Get() >= 0) Check(shutdown(m_handle.Get(), SHUT_RDWR));
}

int BrevaneSocket::Check(int result)
{
    if (result >= 0) return 0;
    m_lastError = errno;
    return -1;
}

int BrevaneSocket::EventSelect()
{
    if (m_handle.Get() < 0)
    {
        m_lastError = ENOTSOCK;
        return -1;
    }
    // The present flags are read first because F_SETFL replaces them all; writing O_NONBLOCK alone
    // would clear the others.
    const int mode = fcntl(m_handle.Get(), F_GETFL);
    if (mode < 0) return Check(mode);
    return Check(fcntl(m_handle.Get(), F_SETFL, mode | O_NONBLOCK));
}

int BrevaneSocket::SetReceiveTimeout(int milliseconds, bool wait)
{
    m_receiveTimeout = milliseconds;
    m_waitOnWouldBlock = wait;
    // Split into seconds and microseconds: 2500 ms becomes 2 s and 500000 us.
    const timeval value{milliseconds / 1000, (milliseconds % 1000) * 1000};
    return Check(setsockopt(m_handle.Get(), SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value));
}

int BrevaneSocket::SetDelay(int flag)
{
    const int noDelay = flag != 1;
    return Check(setsockopt(m_handle.Get(), IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay));
}

int BrevaneSocket::SetSendBufferSize(int bytes)
{
    return Check(setsockopt(m_handle.Get(), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes));
}

int BrevaneSocket::ReceiveAll(void* buffer, int n, int flags, int milliseconds)
{
    // With milliseconds 0 the first byte is not waited for, whatever m_waitOnWouldBlock says, but
    // a started item still gets the receive time-out.
    const int idle = m_waitOnWouldBlock && milliseconds > 0 ? milliseconds : 0;
    const int stalled = milliseconds > 0 ? milliseconds : m_receiveTimeout > 0 ? m_receiveTimeout : INFINITE;
    return ReceiveWaiting(buffer, n, flags, idle, stalled);
}

int BrevaneSocket::ReceiveRemainder(void* buffer, int n)
{
    const int wait = m_receiveTimeout > 0 ? m_receiveTimeout : INFINITE;
    return ReceiveWaiting(buffer, n, 0, wait, wait) == n ? n : -1;
}

int BrevaneSocket::ReceiveWaiting(void* buffer, int n, int flags, int idleMs, int stalledMs)
{
    if (n <= 0) return 0;
    int error = 0;
    const size_t got = ReadFully(m_handle.Get(), static_cast<uint8_t*>(buffer), static_cast<size_t>(n), flags, {idleMs, stalledMs}, error);
    if (got == static_cast<size_t>(n)) return n;
    m_lastError = error;
    // Bytes that came before the peer closed are given up as -1; after a time-out their count is
    // returned.
    return got == 0 || error == ECONNRESET ? -1 : static_cast<int>(got);
}

int BrevaneSocket::SendSome(const void* buffer, int n, int flags)
{
    // MSG_NOSIGNAL makes a send to a closed connection fail with EPIPE instead of raising SIGPIPE,
    // which would end the process by default.
    const ssize_t sent = send(m_handle.Get(), buffer, static_cast<size_t>(n), flags | MSG_NOSIGNAL);
    if (sent < 0) m_lastError = errno;
    return static_cast<int>(sent);
}

int BrevaneSocket::SendAll(const void* buffer, int n)
{
    if (!buffer) return 0;
    int error = 0;
    const ptrdiff_t sent = WriteFully(m_handle.Get(), static_cast<const uint8_t*>(buffer), static_cast<size_t>(n), error);
    if (sent < 0)
    {
        m_lastError = error;
        return -1;
    }
    return n;
}
