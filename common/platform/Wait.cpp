/*
 * Waits on several descriptors with poll. WaitForMultipleObjects turns its timeout into a fixed
 * deadline and calls PollHandles until a handle is won, the wait fails or the deadline passes.
 * PollHandles makes a single round and may report WAIT_TIMEOUT early, so a caller that needs the
 * full wait must check the time itself.
 */
#include "platform/Wait.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>

namespace {

// Takes the signal of an auto-reset event; false when another waiter took it first.
bool Consume(const WaitHandle& handle)
{
    if (!handle.autoReset) return true;
    uint64_t value = 0;
    return read(handle.fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
}

}  // namespace

int RemainingMs(const std::chrono::steady_clock::time_point* deadline)
{
    if (!deadline) return INFINITE;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    // Rounded up, so 0.3 ms left polls for 1 ms instead of spinning on 0; a deadline already past
    // gives 0.
    return left.count() < 0 ? 0 : static_cast<int>(std::min<int64_t>(left.count(), INT32_MAX));
}

int PollHandles(std::span<const WaitHandle> handles, int timeoutMs, int extraFd)
{
    if (handles.size() > MAXIMUM_WAIT_OBJECTS) return WAIT_FAILED;
    pollfd fds[MAXIMUM_WAIT_OBJECTS + 1];
    size_t count = 0;
    for (const auto& handle : handles)
    {
        // poll(2) would skip a negative descriptor, and the wait would never end for it.
        if (handle.fd < 0) return WAIT_FAILED;
        fds[count++] = {handle.fd, static_cast<short>(handle.writable ? POLLOUT : POLLIN), 0};
    }
    if (extraFd >= 0) fds[count++] = {extraFd, POLLIN, 0};
    const int ready = poll(fds, count, timeoutMs < 0 ? -1 : timeoutMs);
    // A signal ends the round as WAIT_TIMEOUT, and WaitForMultipleObjects then polls again for the
    // time left.
    if (ready < 0) return errno == EINTR ? WAIT_TIMEOUT : WAIT_FAILED;
    // The lowest ready index wins; a handle whose signal another waiter took is passed over for
    // the next one.
    for (size_t i = 0; i < count; ++i)
    {
        if (fds[i].revents & (POLLNVAL | POLLERR)) return WAIT_FAILED;
        if (!(fds[i].revents & fds[i].events)) continue;
        // extraFd sits right after the handles, and its input is left unread for the caller.
        if (i == handles.size()) return static_cast<int>(i);
        if (Consume(handles[i])) return static_cast<int>(i);
    }
    return WAIT_TIMEOUT;
}

int WaitForMultipleObjects(std::span<const WaitHandle> handles, int timeoutMs)
{
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (timeoutMs >= 0) deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        const int result = PollHandles(handles, RemainingMs(deadline ? &*deadline : nullptr), -1);
        if (result != WAIT_TIMEOUT) return result;
        if (deadline && std::chrono::steady_clock::now() >= *deadline) return WAIT_TIMEOUT;
    }
}

int WaitForSingleObject(WaitHandle handle, int timeoutMs)
{
    return WaitForMultipleObjects(std::span(&handle, 1), timeoutMs);
}
