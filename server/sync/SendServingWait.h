#pragma once
// A wait that keeps the calling thread's own queue served: the caller blocks in a Send to a helper
// thread that does the waiting, and a thread blocked in Send serves the Sends made to it, so two
// threads that wait for each other's work both go on.
#include "platform/Wait.h"

#include <memory>

class CSendServingWait
{
public:
    CSendServingWait();
    ~CSendServingWait();
    CSendServingWait(const CSendServingWait&) = delete;
    CSendServingWait& operator=(const CSendServingWait&) = delete;

    // 0 when the handle was signalled, WAIT_TIMEOUT or WAIT_FAILED.
    int Wait(WaitHandle handle, int timeoutMs);

private:
    class CHelper;
    // Only for a caller that owns a queue; others wait directly.
    std::unique_ptr<CHelper> m_helper;
};
