#pragma once
// The ends of a client's event streams as the client library reports them, for a test to wait on.
// It outlives the clients whose callbacks it gave.
#include "BrevaneClient.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

class CStreamEnds
{
public:
    CBrevaneClient::StreamEnded Callback()
    {
        return [this](HRESULT result, const std::string& reason) {
            std::lock_guard guard(m_mutex);
            ++m_ends;
            m_result = result;
            m_reason = reason;
            m_changed.notify_all();
        };
    }
    // The count once it reached the number, or after the wait.
    int WaitFor(int count, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, limit, [&] { return m_ends >= count; });
        return m_ends;
    }
    HRESULT LastResult()
    {
        std::lock_guard guard(m_mutex);
        return m_result;
    }
    std::string LastReason()
    {
        std::lock_guard guard(m_mutex);
        return m_reason;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_ends = 0;
    HRESULT m_result = S_OK;
    std::string m_reason;
};
