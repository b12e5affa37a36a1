#include "SendServingWait.h"

#include "Thread.h"
#include "platform/MessageQueue.h"

#include <unistd.h>

namespace {

constexpr UINT WM_WAIT_FOR_HANDLE = WM_USER + 1;

struct WaitRequest
{
    WaitHandle handle;
    int timeoutMs;
};

}  // namespace

class CSendServingWait::CHelper : public CThread
{
public:
    ~CHelper() override { Stop(0); }

protected:
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != WM_WAIT_FOR_HANDLE) return CThread::WndProc(message, wParam, lParam);
        const auto* request = reinterpret_cast<const WaitRequest*>(lParam);
        return WaitForSingleObject(request->handle, request->timeoutMs);
    }
};

CSendServingWait::CSendServingWait()
{
    if (!CMessageQueue::ForThread(gettid())) return;
    m_helper = std::make_unique<CHelper>();
    m_helper->Start(true);
}

CSendServingWait::~CSendServingWait() = default;

int CSendServingWait::Wait(WaitHandle handle, int timeoutMs)
{
    if (!m_helper) return WaitForSingleObject(handle, timeoutMs);
    WaitRequest request{handle, timeoutMs};
    const auto result = m_helper->SendMessage(WM_WAIT_FOR_HANDLE, 0, reinterpret_cast<LPARAM>(&request));
    return result ? static_cast<int>(*result) : WAIT_FAILED;
}
