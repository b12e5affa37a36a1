#pragma once
// A manual- or auto-reset event on an eventfd, so that poll(2) can wait for it beside descriptors.
#include "platform/UniqueFd.h"
#include "platform/Wait.h"

class CEvent
{
public:
    explicit CEvent(bool manualReset, bool initiallySet = false);

    bool IsValid() const { return m_fd.Get() >= 0; }
    // Why the event could not be made (errno), 0 for a valid one. Waits on an invalid event fail.
    int GetError() const { return m_error; }
    void Set();
    void Reset();
    // Whether it is signalled now; does not consume an auto-reset event.
    bool IsSet() const;
    WaitHandle GetHandle() const { return {m_fd.Get(), !m_manualReset}; }
    int Wait(int timeoutMs) const { return WaitForSingleObject(GetHandle(), timeoutMs); }

private:
    CUniqueFd m_fd;
    bool m_manualReset;
    int m_error = 0;
};
