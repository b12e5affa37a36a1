/*
 * Ties an eventfd's life to a settings subscription; the writes for new snapshots add up in its
 * counter, and one Consume clears them all.
 */
#include "platform/SettingsWatch.h"

#include "platform/SettingsCache.h"

#include <sys/eventfd.h>

#include <cstdint>

CSettingsWatch::CSettingsWatch() : m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (IsValid()) SubscribeToSettings(m_fd.Get());
}

CSettingsWatch::~CSettingsWatch()
{
    if (IsValid()) UnsubscribeFromSettings(m_fd.Get());
}

bool CSettingsWatch::Consume()
{
    uint64_t count = 0;
    return read(m_fd.Get(), &count, sizeof count) == static_cast<ssize_t>(sizeof count) && count > 0;
}
