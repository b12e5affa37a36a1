/*
 * Accepts terminal connections on one listener thread and hands each to a detached thread with its
 * own slot. Run opens the listener, polls it together with the wake event, and passes accepted
 * sockets through Serve to StartConnection. A failing listener is closed and reopened after a
 * growing pause. Connection threads use this object until ConnectionEnded, so Stop waits for their
 * count to reach zero before the object may go.
 */
#include "AuthListenThread.h"

#include "DetachedThread.h"
#include "EventLog.h"
#include "LogFile.h"
#include "ServerStop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

using namespace std::chrono_literals;

constexpr auto kFirstBackOff = 1000ms;
constexpr auto kLongestBackOff = 60000ms;
// How often the listener looks at the stop flag and the opening deadlines.
constexpr int kPollMs = 500;
constexpr auto kLogInterval = 10s;

// Failures reported once each.
enum : unsigned
{
    // Each value is a bit position in m_reported.
    kSocketFailure,
    kBindFailure,
    kListenFailure,
    kPollFailure,
    kAcceptFailure,
};
// Refusals logged at most every kLogInterval.
enum : size_t
{
    // Each value is an index into m_lastLogged, which has three entries; another kind needs a
    // longer array.
    kLimitRefusal,
    kThreadRefusal,
    kDescriptorRefusal,
};

std::string WithPort(const char* text, int port)
{
    return text + std::to_string(port);
}

}  // namespace

AuthListenThread::AuthListenThread(CBootServices& services, ConnectionSessions sessions, ThreadDataArray& slots)
    : m_services(services),
      m_sessions(std::move(sessions)),
      m_slots(slots),
      m_environment{services, m_sessions, slots, [this] { return Stopping(); }},
      m_backOff(kFirstBackOff)
{
}

AuthListenThread::~AuthListenThread()
{
    Stop();
}

void AuthListenThread::Start(const TerminalListenerOptions& options)
{
    // A thread that has not been joined makes a second call do nothing. The options are stored
    // before the thread starts, because the thread reads them without a lock.
    if (m_thread.joinable()) return;
    m_options = options;
    m_thread = std::thread([this] { Run(); });
}

void AuthListenThread::Stop()
{
    // The order matters: the flag is set before the wake-up, so the woken thread sees it. Joining
    // comes next, so no connection can be added after it. Only then are the busy sockets shut down
    // and the remaining connection threads waited for.
    m_stop = true;
    m_wake.Set();
    if (m_thread.joinable()) m_thread.join();
    m_slots.ShutdownBusySockets();
    std::unique_lock lock(m_connectionsMutex);
    m_connectionsEnded.wait(lock, [this] { return m_connections == 0; });
}

int AuthListenThread::CountConnections()
{
    std::lock_guard lock(m_connectionsMutex);
    return m_connections;
}

bool AuthListenThread::Stopping() const
{
    return m_stop || ServerStopFlag();
}

void AuthListenThread::Run()
{
    if (m_sessions.onListenerStart) m_sessions.onListenerStart();
    while (m_services.IsStarting())
    {
        // Nothing is open yet at this point, so returning leaves nothing to close.
        if (Stopping()) return;
        m_wake.Wait(100);
    }
    m_services.RecordServerName();
    while (!Stopping())
    {
        if (m_listener.Get() < 0 && !OpenListener())
        {
            BackOff();
            continue;
        }
        // Polling the wake event beside the listener lets Stop interrupt the wait at once. The
        // server's stop flag does not signal this event, so the timeout bounds how late it is
        // noticed.
        pollfd waits[2] = {{m_listener.Get(), POLLIN, 0}, {m_wake.GetHandle().fd, POLLIN, 0}};
        const int ready = poll(waits, 2, kPollMs);
        m_slots.ShutdownExpiredOpenings(std::chrono::steady_clock::now());
        if (ready < 0 && errno != EINTR)
        {
            ReportOnce(kPollFailure, "Fatal error in select");
            CloseListener();
            BackOff();
        }
        else if (ready > 0 && waits[0].revents)
        {
            Accept();
        }
    }
    CloseListener();
    // Sessions blocked on their sockets end now; their threads release and close them.
    m_slots.ShutdownBusySockets();
    m_slots.ClearAll();
}

bool AuthListenThread::OpenListener()
{
    // The socket stays in a local owner until every step has succeeded, so each early return
    // closes it and m_listener never holds a half-opened one.
    CUniqueFd listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (listener.Get() < 0)
    {
        ReportOnce(kSocketFailure, "cannot create boot socket");
        return false;
    }
    const int on = 1;
    // Lets the port be bound again after a restart while old connections still linger in
    // TIME_WAIT.
    setsockopt(listener.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(m_options.port));
    if (inet_pton(AF_INET, m_options.bindAddress.c_str(), &address.sin_addr) != 1 ||
        bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        ReportOnce(kBindFailure, WithPort("Cannot bind to port ", m_options.port));
        return false;
    }
    // Reads back the port really bound: with port 0 configured the system picks one, and m_port
    // must show that one.
    socklen_t size = sizeof address;
    if (listen(listener.Get(), SOMAXCONN) != 0 ||
        getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
    {
        ReportOnce(kListenFailure, WithPort("Error listening on port ", m_options.port));
        return false;
    }
    m_listener = std::move(listener);
    m_port = ntohs(address.sin_port);
    // A working listener ends the run of failures: the next one waits 1 s again and is reported
    // again.
    m_backOff = kFirstBackOff;
    m_reported = 0;
    GetLogFile().Log(LOG_THREADS, "Listening for terminals on %s port %d\n", m_options.bindAddress.c_str(),
                     m_port.load());
    return true;
}

void AuthListenThread::CloseListener()
{
    m_listener.Reset();
    m_port = 0;
}

void AuthListenThread::BackOff()
{
    m_wake.Wait(static_cast<int>(m_backOff.count()));
    // Repeated failures wait 1, 2, 4, 8, 16 and 32 s, then 60 s each time.
    m_backOff = std::min(m_backOff * 2, std::chrono::milliseconds(kLongestBackOff));
}

void AuthListenThread::Accept()
{
    // The listener is non-blocking but the accepted socket is not, since SOCK_NONBLOCK is not
    // passed here.
    const int socket = accept4(m_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (socket >= 0)
    {
        Serve(socket);
        return;
    }
    switch (errno)
    {
    // These end one attempt and leave the listener usable. EAGAIN comes when the peer gave up
    // between poll and accept.
    case EINTR:
    case EAGAIN:
    case ECONNABORTED:
    case EPROTO: return;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
        // The connection waits in the backlog; try again shortly rather than spin.
        LogLimited(kDescriptorRefusal, std::string("Cannot accept a terminal connection: ") + std::strerror(errno));
        m_wake.Wait(100);
        return;
    default:
        ReportOnce(kAcceptFailure, WithPort("Fatal error in accept on port ", m_options.port));
        CloseListener();
        BackOff();
    }
}

void AuthListenThread::Serve(int socket)
{
    // Owns the socket from here on, so a refusal closes it simply by returning.
    CUniqueFd connection(socket);
    const int on = 1;
    setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    // Only the listener thread raises the count, so between this check and the increment it can
    // only fall and the limit holds. With a limit of 100, the 101st simultaneous connection is
    // refused.
    if (CountConnections() >= m_options.maxConnections)
    {
        LogLimited(kLimitRefusal, "Terminal connection refused: " + std::to_string(m_options.maxConnections) +
                                      " connections already (MaxTerminalConnections)");
        return;
    }
    StartConnection(std::move(connection));
}

void AuthListenThread::StartConnection(CUniqueFd socket)
{
    SlotPtr slot;
    try
    {
        slot = m_slots.Acquire();
    }
    catch (const std::bad_alloc&)
    {
        LogLimited(kThreadRefusal, "Terminal connection refused: no memory for its slot");
        return;
    }
    m_slots.SetConnection(slot, socket.Get(), m_services.GetLogTermMonitorEvents(),
                          std::chrono::steady_clock::now() + std::chrono::milliseconds(m_options.openingTimeoutMs));
    {
        // Counted before the thread exists: a short session could otherwise lower the count before
        // it was raised, and Stop could miss a connection that is just starting.
        std::lock_guard lock(m_connectionsMutex);
        ++m_connections;
    }
    // The thread owns the socket through the slot once it runs.
    const bool started = StartDetachedThread([this, slot] {
        ConnectionThread(m_environment, slot);
        ConnectionEnded();
    });
    if (!started)
    {
        // Saved first, since the clean-up calls below may change errno.
        const int error = errno;
        // The slot must give the socket up before it is released; the local owner still holds the
        // descriptor and closes it on return.
        m_slots.TakeSocket(slot);
        m_slots.Release(slot);
        ConnectionEnded();
        LogLimited(kThreadRefusal, std::string("Terminal connection refused: no thread: ") + std::strerror(error));
        return;
    }
    // From here the slot's thread closes the socket. Without this the destructor would close the
    // descriptor under the running session.
    socket.Release();
}

void AuthListenThread::ConnectionEnded()
{
    std::lock_guard lock(m_connectionsMutex);
    --m_connections;
    // Notified with the lock held: once Stop sees zero the object may be destroyed, and a
    // notification after unlocking could reach a dead condition variable.
    m_connectionsEnded.notify_all();
}

void AuthListenThread::ReportOnce(unsigned kind, const std::string& text)
{
    // kListenFailure is 2, so its bit is 1 << 2 = 4; the kinds are remembered independently of
    // each other.
    const unsigned bit = 1u << kind;
    if (m_reported & bit) return;
    m_reported |= bit;
    GetLogFile().LogAlways("%s (%s); trying again\n", text.c_str(), std::strerror(errno));
    WriteEventLogEntry(EVENTLOG_ERROR_TYPE, text);
}

void AuthListenThread::LogLimited(size_t kind, const std::string& text)
{
    const auto now = std::chrono::steady_clock::now();
    // A zero time point means never logged. It needs its own test because the steady clock may
    // count from system start, and a message in the first 10 s would otherwise be dropped.
    if (m_lastLogged[kind] != std::chrono::steady_clock::time_point{} && now - m_lastLogged[kind] < kLogInterval) return;
    m_lastLogged[kind] = now;
    GetLogFile().LogAlways("%s\n", text.c_str());
}
