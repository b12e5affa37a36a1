#pragma once
// What a thread handle stands for: a thread that can be waited for and that leaves an exit code.
// Dropping the last reference joins the thread (or detaches it, on the thread itself).
#include "platform/Event.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

constexpr int STILL_ACTIVE = 259;

class CThreadHandle
{
public:
    CThreadHandle() = default;
    CThreadHandle(const CThreadHandle&) = delete;
    CThreadHandle& operator=(const CThreadHandle&) = delete;
    ~CThreadHandle();

    // Runs body on a new thread; null (and *error = the system's code) when none could be made.
    static std::shared_ptr<CThreadHandle> Launch(std::function<int()> body, int* error);

    WaitHandle GetWaitHandle() const { return m_ended.GetHandle(); }
    bool HasEnded() const { return m_ended.IsSet(); }
    // STILL_ACTIVE while the thread runs.
    int GetExitCode() const { return m_exitCode.load(); }
    int Wait(int timeoutMs) const { return m_ended.Wait(timeoutMs); }
    // For a body run on a thread of its own making.
    void Finish(int exitCode);

private:
    std::thread m_thread;
    CEvent m_ended{true};
    std::atomic<int> m_exitCode{STILL_ACTIVE};
};
