#pragma once
// Waiting on several descriptors at once with poll(2), with the results of the Windows waits.
#include <chrono>
#include <cstddef>
#include <span>

constexpr int INFINITE = -1;
constexpr int WAIT_OBJECT_0 = 0;
constexpr int WAIT_TIMEOUT = 258;
constexpr int WAIT_FAILED = -1;
constexpr size_t MAXIMUM_WAIT_OBJECTS = 64;

// Something a thread can wait for: a descriptor that turns readable when it is signalled, or,
// marked writable, a socket that can take more bytes. An auto-reset event is consumed by the one
// waiter that sees it.
struct WaitHandle
{
    int fd = -1;
    bool autoReset = false;
    bool writable = false;
};

// Waits until any handle is signalled: the index of the first signalled one, WAIT_TIMEOUT, or
// WAIT_FAILED for a bad handle or more than MAXIMUM_WAIT_OBJECTS handles. A time-out of
// INFINITE waits without limit.
int WaitForMultipleObjects(std::span<const WaitHandle> handles, int timeoutMs);
int WaitForSingleObject(WaitHandle handle, int timeoutMs);

// One poll over the handles and, when extraFd >= 0, one more descriptor: the index of the first
// signalled handle, handles.size() when only extraFd is readable, WAIT_TIMEOUT when nothing came
// (or another waiter took the auto-reset event first), WAIT_FAILED for a bad handle.
int PollHandles(std::span<const WaitHandle> handles, int timeoutMs, int extraFd);

// Milliseconds left until the deadline for poll: INFINITE without deadline, never negative.
int RemainingMs(const std::chrono::steady_clock::time_point* deadline);
