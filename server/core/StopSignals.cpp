#include "StopSignals.h"

#include "platform/Wait.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>

namespace {

sigset_t StopSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

}  // namespace

CStopSignals::CStopSignals(std::function<void()> handler) : m_handler(std::move(handler))
{
    const sigset_t set = StopSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    m_signals.Reset(signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
    if (IsValid()) m_thread = std::thread([this] { Serve(); });
}

CStopSignals::~CStopSignals()
{
    m_quit.Set();
    if (m_thread.joinable()) m_thread.join();
}

void CStopSignals::Serve()
{
    const std::array<WaitHandle, 2> handles = {m_quit.GetHandle(), WaitHandle{m_signals.Get(), false}};
    while (WaitForMultipleObjects(handles, INFINITE) == 1) {
        signalfd_siginfo info;
        while (read(m_signals.Get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) m_handler();
    }
}
