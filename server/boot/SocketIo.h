#pragma once
// Whole transfers on a stream socket that may deliver or take bytes in pieces. Works on blocking
// sockets (the kernel waits, SO_RCVTIMEO bounds it) and non-blocking ones (poll(2) waits).
#include <cstddef>
#include <cstdint>

// Waiting rules of ReadFully in milliseconds: INFINITE (-1) waits without limit, 0 not at all.
struct ReadWait
{
    int idleMs;     // while nothing of the item has come
    int partialMs;  // once part of it came: a peer that stalls mid-item longer is given up
};

// Reads until n bytes came, the peer closed (error ECONNRESET) or a wait ran out (EAGAIN when it
// did not wait, ETIMEDOUT when it did); returns the bytes read and sets error when fewer than n.
size_t ReadFully(int fd, uint8_t* buffer, size_t n, int flags, ReadWait wait, int& error);

// Writes all n bytes, waiting out a full send buffer; n, or -1 with error set.
ptrdiff_t WriteFully(int fd, const uint8_t* buffer, size_t n, int& error);

// SO_RCVTIMEO of the socket in milliseconds (0 = none).
int GetReceiveTimeoutMs(int fd);
void SetReceiveTimeoutMs(int fd, int milliseconds);
