/*
 * Keeps the signalled state in an eventfd counter: Set makes it non-zero, Reset reads it back to
 * zero, and IsSet polls without reading.
 */
#include "platform/Event.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <cerrno>
#include <cstdint>

CEvent::CEvent(bool manualReset, bool initiallySet)
    : m_fd(eventfd(initiallySet ? 1 : 0, EFD_NONBLOCK | EFD_CLOEXEC)), m_manualReset(manualReset)
{
    if (!IsValid()) m_error = errno;
}

void CEvent::Set()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(m_fd.Get(), &one, sizeof one);
}

void CEvent::Reset()
{
    uint64_t value = 0;
    // The descriptor is non-blocking, so resetting an unset event returns at once.
    [[maybe_unused]] const ssize_t n = read(m_fd.Get(), &value, sizeof value);
}

bool CEvent::IsSet() const
{
    pollfd fd{m_fd.Get(), POLLIN, 0};
    return poll(&fd, 1, 0) == 1 && (fd.revents & POLLIN);
}
