#include "ThreadHandle.h"

#include <system_error>

CThreadHandle::~CThreadHandle()
{
    if (!m_thread.joinable()) return;
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
    else
        m_thread.join();
}

std::shared_ptr<CThreadHandle> CThreadHandle::Launch(std::function<int()> body, int* error)
{
    auto handle = std::make_shared<CThreadHandle>();
    try
    {
        // The creator's reference outlives the assignment below, so the thread never drops the last one first.
        handle->m_thread = std::thread([handle, body = std::move(body)] { handle->Finish(body()); });
    }
    catch (const std::system_error& failure)
    {
        if (error) *error = failure.code().value();
        return nullptr;
    }
    return handle;
}

void CThreadHandle::Finish(int exitCode)
{
    m_exitCode = exitCode;
    m_ended.Set();
}
