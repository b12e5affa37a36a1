#pragma once
// One terminal-server helper child and its calls: a request frame out, one answer frame back, each
// within the deadline. A call that times out, reads a bad frame or finds the helper gone kills the
// child (SIGKILL) and reaps it; the next call starts a new one. An abort ends the call in progress
// at once and fails every later call.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/Event.h"
#include "platform/UniqueFd.h"

class CHelperProcess
{
public:
    enum class Result
    {
        Ok,
        StartFailed,
        TimedOut,
        BadFrame,
        Died,
        Aborted,
    };

    CHelperProcess(std::string helperPath, int timeoutMs);
    ~CHelperProcess();
    CHelperProcess(const CHelperProcess&) = delete;
    CHelperProcess& operator=(const CHelperProcess&) = delete;

    Result Call(const std::string& request, std::string& answer);
    // Kills the child after an answer the caller cannot use.
    void Kill();
    // From any thread.
    void Abort();
    // Counts the children started; handles of an earlier one are stale.
    uint64_t Generation() const { return m_generation; }
    pid_t Pid() const { return m_pid; }

private:
    bool Start();
    void Stop();
    Result Fail(Result result);
    Result Send(const std::string& frame, int64_t deadline);
    Result Receive(std::string& answer, int64_t deadline);

    const std::string m_helperPath;
    const int m_timeoutMs;
    std::mutex m_callMutex;
    CEvent m_abort{true};
    CUniqueFd m_socket;
    std::atomic<pid_t> m_pid{-1};
    std::atomic<uint64_t> m_generation{0};
};
