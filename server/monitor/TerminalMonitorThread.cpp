#include "TerminalMonitorThread.h"

#include "LogFile.h"
#include "MonitorWriteQueue.h"
#include "BoundStatement.h"
#include "RuntimeTableWriters.h"
#include "ServerStop.h"

#include <poll.h>

#include <atomic>
#include <ctime>
#include <mutex>
#include <semaphore>

namespace {

struct ServerChoiceShared
{
    std::mutex lock;
    std::counting_semaphore<4> workSlots{4};
};

// Made by the first session that uses it, even when several start together.
ServerChoiceShared& Shared()
{
    static ServerChoiceShared shared;
    return shared;
}

// The information requests of a refresh, in the order they go out.
constexpr uint16_t kInformationRequests[] = {7, 6, 4, 3, 8, 15, 14, 16, 48, 10};

// How much longer than the period a session waits for its first statistics refresh: sessions
// that start together (a batch of terminals powered on at once) would otherwise ask for and write
// their statistics in the same moment every period. Consecutive sessions step by the golden
// ratio's fraction of the period, so any run of them spreads evenly over it.
std::chrono::milliseconds FirstStatisticsDelay(int periodMs)
{
    static std::atomic<uint32_t> sessions{0};
    const uint64_t step = static_cast<uint32_t>(sessions.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B9u);
    return std::chrono::milliseconds(static_cast<int64_t>(step * static_cast<uint64_t>(periodMs) >> 32));
}

}  // namespace

CTerminalMonitorThread::CTerminalMonitorThread(const MonitorServices& services, SlotPtr slot, int socket)
    : m_services(services), m_slot(std::move(slot)), m_socket(socket)
{
    CDescriptorWatch& watch = m_services.watch ? *m_services.watch : CDescriptorWatch::Get();
    if (m_services.commandNotices)
    {
        m_commandsListener = m_services.commandNotices->Listen();
        m_wake = m_commandsListener->event;
    }
    else
    {
        m_wake = std::make_shared<CSessionWake>();
        m_commandsEvent = WatchTable("TerminalCommands");
        m_commandsWatch = watch.Add(m_commandsEvent->GetHandle().fd, m_wake, CSessionWake::kCommands);
    }
    m_socketWatch = watch.Add(m_socket, m_wake, CSessionWake::kReadable);
    if (m_services.writes) m_writeSession = m_services.writes->NewSession();
}

CTerminalMonitorThread::~CTerminalMonitorThread()
{
    if (m_services.writes) m_services.writes->Flush(m_writeSession);
}

void CTerminalMonitorThread::Write(std::function<void(CDBThread&)> write, bool newRow)
{
    if (m_services.writes)
        m_services.writes->Queue(m_writeSession, std::move(write), newRow);
    else
        write(*m_services.db);
}

bool CTerminalMonitorThread::StatisticsDue()
{
    if (m_statisticsAdded->exchange(false)) m_statisticsDue = true;
    return m_statisticsDue;
}

std::shared_ptr<CEvent> CTerminalMonitorThread::WatchTable(const std::string& table) const
{
    auto event = std::make_shared<CEvent>(false);
    if (m_services.watchTable) m_services.watchTable(event, table);
    return event;
}

bool CTerminalMonitorThread::IsMaster() const
{
    return !m_services.isMaster || m_services.isMaster();
}

bool CTerminalMonitorThread::IsStopping() const
{
    return ServerStopFlag().load() || (stopping && stopping());
}

int CTerminalMonitorThread::Period(int milliseconds) const
{
    return milliseconds / std::max(1, m_services.periodDivisor);
}

int64_t CTerminalMonitorThread::ElapsedMs(Clock::time_point since) const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

uint32_t CTerminalMonitorThread::ThreadFunction()
{
    // The connection thread closes the socket: the monitor only borrows it.
    TerminalMonitorSocket socket(m_socket);
    TerminalMonitorMsg30 message;
    const Clock::time_point start = Clock::now();
    m_lastRequest = m_lastStatisticsRequest = start;
    socket.SetReceiveTimeout(kWaitSliceMs, true);
    uint32_t status = 0;
    try
    {
        if (SendSessionKeyRequest(socket, m_ownKeyHalf) < 0) throw SessionEnd{static_cast<uint32_t>(-1)};
        const Clock::time_point keyStart = Clock::now();
        while (ElapsedMs(keyStart) < kAnswerDeadlineMs && !socket.IsKeyed())
            ReceiveAndDispatch(socket, message, kAnswerDeadlineMs);
        RunMainLoop(socket, message);
    }
    catch (const SessionEnd& end)
    {
        status = end.status;
    }
    catch (const std::exception& error)
    {
        GetLogFile().Log(LOG_THREADS, "monitor session of %s failed: %s\n", mac.c_str(), error.what());
        status = static_cast<uint32_t>(-1);
    }
    socket.Detach();
    ReleaseWorkSlot();
    return status;
}

void CTerminalMonitorThread::RunMainLoop(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message)
{
    if (terminalId != -1) LoadTerminalProperties();
    SendDisabledServerList(socket);
    bool master = IsMaster();
    m_checkCommands = master;
    SendServerRole(socket, master ? 1 : 2);
    Clock::time_point consoleTimer = Clock::now();
    Clock::time_point statisticsTimer = consoleTimer + FirstStatisticsDelay(Period(kStatisticsPeriodMs));
    Clock::time_point adjustmentsTimer = consoleTimer;
    for (;;)
    {
        if (IsMaster() != master)
        {
            master = !master;
            m_refresh = true;
            m_checkCommands = master;
            SendServerRole(socket, master ? 1 : 2);
        }
        if (m_services.slots && m_services.slots->TakeRefreshRequest(m_slot)) m_refresh = true;
        if (std::string name; m_services.slots && m_services.slots->TakeNewName(m_slot, name)) terminalName = name;
        if (terminalId < 0) LookUpTerminalId();
        // A change the notices judged by the terminal's former id is looked at here.
        if (m_commandsListener && m_commandsListener->terminalId.exchange(terminalId) != terminalId)
            m_checkCommands = master;
        if (m_refresh && terminalId > 0)
        {
            SendInformationRequests(socket);
            m_refresh = false;
        }
        if (ElapsedMs(consoleTimer) > Period(10000))
        {
            m_consoleCount = m_services.consoleCount ? m_services.consoleCount() : 0;
            consoleTimer = Clock::now();
        }
        int waitMs = 10000;
        int pollPeriodMs = 10000;
        if (m_answerPending || m_pollsDue > 0)
        {
            waitMs = m_consoleCount != 0 ? 1000 : 2000;
            pollPeriodMs = m_consoleCount != 0 ? 3000 : 6000;
        }
        else if (m_consoleCount != 0 && master)
        {
            waitMs = 3000;
            pollPeriodMs = 3000;
        }
        ReceiveAndDispatch(socket, message, Period(waitMs));
        if ((m_commandsChanged && master) || m_checkCommands)
        {
            m_commandsChanged = m_checkCommands = false;
            if (ExecuteTerminalCommands(socket) > 0) m_pollsDue += 3;
        }
        m_commandsChanged = false;
        if (ElapsedMs(m_lastRequest) > Period(pollPeriodMs) && m_pollsDue == 0) m_pollsDue = 1;
        if (m_pollsDue > 0 && Clock::now() != m_lastRequest) SendPoll(socket);
        if (ElapsedMs(adjustmentsTimer) >= Period(5000))
        {
            ExpireEvenloadAdjustments();
            adjustmentsTimer = Clock::now();
        }
        if (ElapsedMs(statisticsTimer) > Period(kStatisticsPeriodMs))
        {
            m_statisticsDue = true;
            statisticsTimer = Clock::now();
        }
    }
}

void CTerminalMonitorThread::SendPoll(TerminalMonitorSocket& socket)
{
    TerminalMonitorMsg30 poll;
    if (StatisticsDue())
        poll.SendEmptyRequest(socket, 10);
    else if (ElapsedMs(m_lastStatisticsRequest) > Period(60000) && m_consoleCount != 0)
    {
        poll.SendEmptyRequest(socket, 14);
        m_lastStatisticsRequest = Clock::now();
    }
    else
        poll.SendKeepAlive(socket);
    m_lastRequest = Clock::now();
    m_answerPending = true;
    --m_pollsDue;
}

void CTerminalMonitorThread::SendInformationRequests(TerminalMonitorSocket& socket)
{
    TerminalMonitorMsg30 request;
    for (const uint16_t code : kInformationRequests)
        if (request.SendEmptyRequest(socket, code) < 0) return;
    if (request.RequestOverlayStatus(socket, -1) < 0) return;
    request.RequestCameraStatus(socket, -1);
}

int64_t CTerminalMonitorThread::Now() const
{
    return m_services.clock ? m_services.clock() : static_cast<int64_t>(std::time(nullptr));
}

bool CTerminalMonitorThread::WaitForSocket(int waitMs)
{
    if (waitMs <= 0) return false;
    if (const int error = m_socketWatch.Arm(); error != 0) throw SessionEnd{static_cast<uint32_t>(error)};
    if (m_commandsEvent) m_commandsWatch.Arm();
    // One wait for the whole time: a stopping listener shuts the session's socket down, which
    // wakes it like bytes do. A millisecond more, as a poll is due once more than its period
    // has passed.
    const unsigned reasons = m_wake->Take(CSessionWake::kCommands | CSessionWake::kReadable, waitMs + 1);
    if ((reasons & CSessionWake::kCommands) != 0) m_commandsChanged = TakeCommandsChange();
    if ((reasons & CSessionWake::kReadable) == 0) return false;
    m_socketWatch.Fired();
    return true;
}

bool CTerminalMonitorThread::TakeCommandsChange()
{
    if (!m_commandsEvent) return true;
    m_commandsWatch.Fired();
    return m_commandsEvent->Wait(0) == WAIT_OBJECT_0;
}

void CTerminalMonitorThread::ReceiveAndDispatch(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message,
                                                int waitMs)
{
    if (IsStopping()) throw SessionEnd{0};
    bool readable = WaitForSocket(waitMs);
    if (IsStopping()) throw SessionEnd{0};
    // An answer that arrived while the sessions' watch or this thread was held up is the
    // server's delay, not a silent terminal: the socket itself is asked before the deadline ends it.
    if (!readable && AnswerOverdue()) readable = SocketHasBytes();
    if (readable)
    {
        const int received = socket.Receive(message);
        if (received < 0) throw SessionEnd{static_cast<uint32_t>(socket.GetLastError())};
        if (received > 0)
        {
            DispatchMessage(socket, message);
            m_answerPending = false;
        }
    }
    if (AnswerOverdue()) throw SessionEnd{kAnswerTimedOut};
}

bool CTerminalMonitorThread::AnswerOverdue() const
{
    return m_answerPending && ElapsedMs(m_lastRequest) >= Period(kAnswerDeadlineMs);
}

bool CTerminalMonitorThread::SocketHasBytes() const
{
    pollfd ready{m_socket, POLLIN, 0};
    return poll(&ready, 1, 0) == 1 && (ready.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

void CTerminalMonitorThread::CheckIdentityComplete()
{
    const bool complete = !m_bootromVersion.empty() && !m_firmwareVersion.empty() && !terminalAddress.empty() &&
                          !m_serverAddress.empty() && !mac.empty() && !m_hardwareModel.empty() &&
                          !m_hostName.empty() && terminalId >= 0;
    if (complete && !m_identityComplete) OnIdentityComplete();
    m_identityComplete = complete;
}

void CTerminalMonitorThread::OnIdentityComplete()
{
    CDBThread& db = *m_services.db;
    SetTerminalArp(db, terminalId, peerAddress);
    ClearBootStatus();
    RunBound(db, "Delete from TerminalArp where IPAddress = ? and TerminalId != ?", {terminalAddress, terminalId});
}

void CTerminalMonitorThread::ClearBootStatus()
{
    RunBound(*m_services.db, "Delete from BootStatus where TerminalId = ?", {terminalId});
}

std::unique_lock<std::mutex> CTerminalMonitorThread::LockServerChoice()
{
    return std::unique_lock(Shared().lock);
}

void CTerminalMonitorThread::AcquireWorkSlot(int waitMs)
{
    if (m_holdsWorkSlot) return;
    m_holdsWorkSlot = Shared().workSlots.try_acquire_for(std::chrono::milliseconds(waitMs));
}

void CTerminalMonitorThread::ReleaseWorkSlot()
{
    if (!m_holdsWorkSlot) return;
    m_holdsWorkSlot = false;
    Shared().workSlots.release();
}
