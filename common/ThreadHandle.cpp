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
    if (!handle->m_state->ended.IsValid())
    {
        if (error) *error = handle->m_state->ended.GetError();
        return nullptr;
    }
    try
    {
        handle->m_thread = std::thread([state = handle->m_state, body = std::move(body)] { state->Finish(body()); });
    }
    catch (const std::system_error& failure)
    {
        if (error) *error = failure.code().value();
        return nullptr;
    }
    return handle;
}
