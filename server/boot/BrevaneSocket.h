#pragma once
// One TCP connection of port 2031. Failures return -1 (or 0 where stated) and keep the errno in
// the last error; nothing throws. The object owns its descriptor unless it is detached.
#include "platform/UniqueFd.h"
#include "platform/Wait.h"

class BrevaneSocket
{
public:
    BrevaneSocket() = default;
    explicit BrevaneSocket(int handle) : m_handle(handle) {}
    virtual ~BrevaneSocket() = default;
    BrevaneSocket(const BrevaneSocket&) = delete;
    BrevaneSocket& operator=(const BrevaneSocket&) = delete;

    // Adopts the handle (closing one held before) and clears the last error.
    void Attach(int handle);
    // Gives the handle away without closing it.
    int Detach() { return m_handle.Release(); }
    void Close() { m_handle.Reset(); }
    void Shutdown();
    int GetHandle() const { return m_handle.Get(); }
    int GetLastError() const { return m_lastError; }

    // Switches to non-blocking mode; the owner then waits for GetWaitHandle among its events.
    int EventSelect();
    WaitHandle GetWaitHandle() const { return {m_handle.Get(), false}; }
    // SO_RCVTIMEO, and whether a receive that finds nothing waits that long.
    int SetReceiveTimeout(int milliseconds, bool wait);
    int GetReceiveTimeout() const { return m_receiveTimeout; }
    // Flag 1 keeps Nagle's algorithm; anything else sets TCP_NODELAY.
    int SetDelay(int flag);
    int SetSendBufferSize(int bytes);

    // n, or the bytes that came before a time-out, or -1 (nothing came, or the peer closed: ECONNRESET).
    // Once part of the data came it waits for the rest up to the receive time-out.
    int ReceiveAll(void* buffer, int n, int flags, int milliseconds);
    // One send: bytes sent or -1.
    int SendSome(const void* buffer, int n, int flags);
    // n, -1 on error, 0 without a buffer; a full send buffer is waited out.
    int SendAll(const void* buffer, int n);

protected:
    // Reads n bytes that belong to an item of which part already came: every wait, the first
    // included, lasts up to the receive time-out (none set: no limit). n, or -1.
    int ReceiveRemainder(void* buffer, int n);

private:
    int ReceiveWaiting(void* buffer, int n, int flags, int idleMs, int stalledMs);
    // Stores the errno of a failed set-up call and gives its -1.
    int Check(int result);

    CUniqueFd m_handle;
    int m_lastError = 0;
    int m_receiveTimeout = 0;
    bool m_waitOnWouldBlock = false;
};
