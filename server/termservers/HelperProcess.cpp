#include "HelperProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>

#include "HelperFrame.h"

extern char** environ;

namespace
{
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What poll saw: the socket ready, the abort, or the deadline.
enum class Ready
{
    Socket,
    Aborted,
    TimedOut,
};

Ready WaitFor(int socket, short events, int abortFd, int64_t deadline)
{
    for (;;)
    {
        pollfd fds[2] = {{socket, events, 0}, {abortFd, POLLIN, 0}};
        const int64_t left = deadline - NowMs();
        if (left <= 0) return Ready::TimedOut;
        const int n = poll(fds, 2, static_cast<int>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Ready::TimedOut;
        if (fds[1].revents) return Ready::Aborted;
        if (fds[0].revents) return Ready::Socket;
    }
}
}  // namespace

CHelperProcess::CHelperProcess(std::string helperPath, int timeoutMs)
    : m_helperPath(std::move(helperPath)), m_timeoutMs(timeoutMs)
{
}

CHelperProcess::~CHelperProcess() { Stop(); }

bool CHelperProcess::Start()
{
    int pair[2];
    // A socket pair rather than two pipes: writing to a dead helper fails with EPIPE, no signal.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
    CUniqueFd parentEnd(pair[0]);
    CUniqueFd childEnd(pair[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childEnd.Get(), 0);
    posix_spawn_file_actions_adddup2(&actions, childEnd.Get(), 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Names, users and passwords travel only in frames: argv holds the helper's path alone.
    char* const argv[] = {const_cast<char*>(m_helperPath.c_str()), nullptr};
    pid_t pid = -1;
    const int error = posix_spawn(&pid, m_helperPath.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return false;
    fcntl(parentEnd.Get(), F_SETFL, fcntl(parentEnd.Get(), F_GETFL) | O_NONBLOCK);
    m_socket = std::move(parentEnd);
    m_pid = pid;
    ++m_generation;
    return true;
}

void CHelperProcess::Stop()
{
    m_socket.Reset();
    const pid_t pid = m_pid.exchange(-1);
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
}

void CHelperProcess::Kill()
{
    std::lock_guard lock(m_callMutex);
    Stop();
}

void CHelperProcess::Abort() { m_abort.Set(); }

CHelperProcess::Result CHelperProcess::Fail(Result result)
{
    Stop();
    return result;
}

CHelperProcess::Result CHelperProcess::Send(const std::string& frame, int64_t deadline)
{
    size_t sent = 0;
    while (sent < frame.size())
    {
        const ssize_t n = send(m_socket.Get(), frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n > 0)
        {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return Result::Died;
        const Ready ready = WaitFor(m_socket.Get(), POLLOUT, m_abort.GetHandle().fd, deadline);
        if (ready == Ready::Aborted) return Result::Aborted;
        if (ready == Ready::TimedOut) return Result::TimedOut;
    }
    return Result::Ok;
}

CHelperProcess::Result CHelperProcess::Receive(std::string& answer, int64_t deadline)
{
    CHelperFrameReader reader;
    uint8_t buffer[65536];
    for (;;)
    {
        const Ready ready = WaitFor(m_socket.Get(), POLLIN, m_abort.GetHandle().fd, deadline);
        if (ready == Ready::Aborted) return Result::Aborted;
        if (ready == Ready::TimedOut) return Result::TimedOut;
        const ssize_t n = recv(m_socket.Get(), buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return Result::Died;
        size_t used = 0;
        const CHelperFrameReader::State state = reader.Feed(buffer, static_cast<size_t>(n), used);
        if (state == CHelperFrameReader::State::Bad) return Result::BadFrame;
        if (state == CHelperFrameReader::State::Frame)
        {
            // One answer per request: more bytes behind it are the helper failing.
            if (used != static_cast<size_t>(n)) return Result::BadFrame;
            answer = reader.Payload();
            return Result::Ok;
        }
    }
}

CHelperProcess::Result CHelperProcess::Call(const std::string& request, std::string& answer)
{
    std::lock_guard lock(m_callMutex);
    if (m_abort.IsSet()) return Fail(Result::Aborted);
    if (m_pid <= 0 && !Start()) return Result::StartFailed;
    const int64_t deadline = NowMs() + m_timeoutMs;
    Result result = Send(EncodeHelperFrame(request), deadline);
    if (result == Result::Ok) result = Receive(answer, deadline);
    return result == Result::Ok ? result : Fail(result);
}
