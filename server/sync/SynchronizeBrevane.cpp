#include "SynchronizeBrevane.h"

#include "DBThread.h"
#include "EventLog.h"
#include "LogFile.h"
#include "SyncMessageCodes.h"
#include "SyncPayload.h"
#include "SyncSettings.h"
#include "TickCount.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <random>

namespace {

constexpr int kReconnectPauseMs = 2000;
constexpr int kShortRetryMs = 10000;
constexpr int kLongRetryMs = 60000;
constexpr int kShortRetries = 10;
constexpr int kRetryRound = 50;
// How long a connection attempt may take; it is given up at once on a stop.
constexpr int kConnectLimitMs = 20000;
constexpr int kConnectSliceMs = 100;

CLogFile& Log()
{
    return GetLogFile();
}

// The pause after a lost session, drawn anew each time around kReconnectPauseMs. The partner's link,
// ended by the same event, retries too: with a fixed pause the two met each other's sessions in
// step at every retry, and each round the master ended one as a duplicate while the slave refused
// the other, having taken the first.
int RetryPauseMs()
{
    thread_local std::mt19937 random(std::random_device{}());
    return std::uniform_int_distribution<int>(kReconnectPauseMs / 2, kReconnectPauseMs * 3 / 2)(random);
}

// The next pause of a round of short then long ones, counting the failures that called for it.
int RoundPauseMs(int& failures)
{
    ++failures;
    const int pause = failures <= kShortRetries ? kShortRetryMs : kLongRetryMs;
    if (failures > kRetryRound) failures = 0;
    return pause;
}

// Link cookies count down from -1, apart from the consoles' positive ones.
int32_t NextLinkCookie()
{
    static std::atomic<int32_t> next{-1};
    return next.fetch_sub(1);
}

std::string DottedAddress(const sockaddr_in& address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return text;
}

}  // namespace

CSynchronizeBrevane::CSynchronizeBrevane(SyncLinkEnvironment environment)
    : m_env(std::move(environment)), m_cookie(NextLinkCookie())
{
    m_lastReceive = Now();
    m_lastConsoleCountRequest = m_lastReceive;
    m_lastTurn = m_lastReceive;
    for (int i = 0; i < 3; ++i)
    {
        m_pool.push_back(std::make_unique<CEvent>(false));
        m_poolInUse.push_back(false);
    }
}

CSynchronizeBrevane::~CSynchronizeBrevane()
{
    Stop(0);
    LinkLock lock(*this);
    m_poolReady = false;
}

uint32_t CSynchronizeBrevane::Now()
{
    return GetTickCount();
}

void CSynchronizeBrevane::AttachConnection(int socket, const std::string& peerAddress, const std::string& localAddress)
{
    LinkLock lock(*this);
    if (socket >= 0) m_socket.Attach(socket);
    m_outgoing = socket < 0;
    m_peerAddress = peerAddress;
    m_localAddress = localAddress;
}

std::string CSynchronizeBrevane::GetPeerAddress()
{
    LinkLock lock(*this);
    return m_peerAddress;
}

std::string CSynchronizeBrevane::GetLocalAddress()
{
    LinkLock lock(*this);
    return m_localAddress;
}

bool CSynchronizeBrevane::IsSynchronised()
{
    return !IsStopRequested() && IsRunning() && m_synchronised;
}

bool CSynchronizeBrevane::StopWanted()
{
    if (m_stopSeen || m_retired || IsStopRequested() || (m_env.stopping && m_env.stopping())) m_stopSeen = true;
    return m_stopSeen;
}

void CSynchronizeBrevane::PumpWindowMessages()
{
    const auto window = GetWindow();
    if (!window) return;
    for (MSG msg; window->PeekMessage(msg);)
    {
        if (msg.message == WM_QUIT)
        {
            m_stopSeen = true;
            return;
        }
        Log().Log(LOG_SYNC, "CSynchronizeBrevane::DoMessageQueue() - windows message %u\n", msg.message);
        window->DispatchMessage(msg);
    }
}

bool CSynchronizeBrevane::Pause(int milliseconds, const std::function<bool()>& wake)
{
    if (m_env.sleep) return m_env.sleep(milliseconds) && !StopWanted();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!StopWanted())
    {
        if (wake && wake()) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return true;
        // A stop of the listener is only seen by asking, so the wait goes in slices. Requests sent
        // meanwhile are answered (refused) at once rather than after the pause.
        const int slice = static_cast<int>(std::min<int64_t>(left.count(), 200));
        const auto window = GetWindow();
        if (window ? window->WaitForInput({}, slice, true) == 0 : WaitForObjects({}, slice, nullptr) == WAIT_THREAD_MESSAGE)
            PumpWindowMessages();
    }
    return false;
}

bool CSynchronizeBrevane::PauseBeforeRetry()
{
    // Requests served during the pause find no session; a failure of theirs ends only the pause.
    try
    {
        if (!m_declined) return Pause(RetryPauseMs());
        // A partner that takes no part (it follows another master, is not listed, holds another
        // key) is asked again in the connection's rounds; a change of this server's role may make
        // it take part at once.
        const bool master = m_env.manager.IsMaster();
        return Pause(RoundPauseMs(m_declines), [this, master] { return m_env.manager.IsMaster() != master; });
    }
    catch (const std::exception& error)
    {
        Log().Log(LOG_SYNC, "CSynchronizeBrevane::ThreadFunction() - Caught exception between sessions: %s\n", error.what());
        return !StopWanted();
    }
}

int CSynchronizeBrevane::ThreadFunction()
{
    m_everStarted = true;
    if (m_retired)
    {
        // An incoming descriptor goes back to its connection thread, which closes it: held on, it
        // was closed again when the link went, by then perhaps another connection's number.
        LinkLock lock(*this);
        m_socket.Detach();
        return 0;
    }
    m_restart = true;
    // A partner that took no part before, come again (an incoming link is new at each attempt).
    m_repeating = m_env.manager.WasDeclined(GetPeerAddress());
    if (!InitThreadWindow()) return -1;
    OnThreadStart();
    int result = 0;
    for (;;)
    {
        try
        {
            result = SyncFunction();
        }
        catch (const std::exception& error)
        {
            Log().Log(LOG_SYNC, "CSynchronizeBrevane::ThreadFunction() - Caught exception from CSynchronizeBrevane::SyncFunction(): %s\n",
                      error.what());
            result = -1;
        }
        if (!m_repeating) Log().Log(LOG_SYNC, "CSynchronizeBrevane::ThreadFunction() - SyncFunction() returned %d\n", result);
        if (m_declined && !m_repeating)
            Log().Log(LOG_SYNC, "CSynchronizeBrevane::ThreadFunction() - %s takes no part; asked again after pauses of %d s, later %d s\n",
                      GetPeerAddress().c_str(), kShortRetryMs / 1000, kLongRetryMs / 1000);
        // Until a session elects, the same attempts again log nothing more.
        m_env.manager.NoteDeclined(GetPeerAddress(), m_declined);
        m_repeating = m_declined;
        if (!m_declined) m_declines = 0;
        Reset();
        if (result == 0 || !m_restart || StopWanted() || !PauseBeforeRetry()) break;
    }
    m_restart = false;
    OnThreadStop();
    DestroyThreadWindow();
    m_env.manager.RequestLinkCheck();
    Log().Log(LOG_SYNC, "CSynchronizeBrevane::ThreadFunction() - return code %d\n", result);
    return result;
}

bool CSynchronizeBrevane::Connect()
{
    CUniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.Get() < 0)
    {
        WriteEventLogEntry(EVENTLOG_ERROR_TYPE, "cannot create synchronization socket");
        throw CSyncLinkEnd("cannot create synchronization socket");
    }
    const std::string peer = GetPeerAddress();
    if (!m_repeating) Log().Log(LOG_SYNC, "CSynchronizeBrevane::Connect() - Attempting sync connection to %s\n", peer.c_str());

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(peer.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    sockaddr_in remote = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    freeaddrinfo(found);
    remote.sin_port = htons(GetSyncPeerPort());

    // From the address terminals know this server by, so the peer finds it in its list.
    const std::string from = GetSyncLocalAddress();
    if (!from.empty())
    {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from.c_str(), &local.sin_addr);
        if (bind(fd.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        {
            Log().Log(LOG_SYNC, "CSynchronizeBrevane::Connect() - Sync Connect failed %d\n", errno);
            return false;
        }
    }

    int error = 0;
    if (connect(fd.Get(), reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0)
    {
        error = errno;
        for (int waited = 0; error == EINPROGRESS; waited += kConnectSliceMs)
        {
            if (StopWanted() || waited >= kConnectLimitMs)
            {
                error = ETIMEDOUT;
                break;
            }
            pollfd entry{fd.Get(), POLLOUT, 0};
            if (poll(&entry, 1, kConnectSliceMs) == 1)
            {
                socklen_t size = sizeof error;
                getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &size);
            }
        }
    }
    if (error != 0)
    {
        Log().Log(LOG_SYNC, "CSynchronizeBrevane::Connect() - Sync Connect failed %d\n", error);
        return false;
    }

    // The opening raw value, in this machine's byte order.
    const int32_t opening = 256;
    if (send(fd.Get(), &opening, sizeof opening, MSG_NOSIGNAL) != sizeof opening)
    {
        Log().Log(LOG_SYNC, "CSynchronizeBrevane::Connect() - Sync Connect failed %d\n", errno);
        return false;
    }
    sockaddr_in local{};
    socklen_t size = sizeof local;
    getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&local), &size);
    LinkLock lock(*this);
    m_peerAddress = DottedAddress(remote);
    m_localAddress = DottedAddress(local);
    m_socket.Attach(fd.Release());
    m_socketOwned = true;
    return true;
}

bool CSynchronizeBrevane::ConnectLoop()
{
    int failures = 0;
    while (!Connect())
        if (!Pause(RoundPauseMs(failures))) return false;
    return true;
}

void CSynchronizeBrevane::StartSocket()
{
    m_connecting = true;
    m_socket.SetDelay(0);
    if (m_socket.EventSelect() != 0) throw CSyncLinkEnd("cannot watch the socket");
    // The send buffer is left to the kernel's sizing: a small fixed one let a file or a database
    // copy out one buffer per acknowledgement round, some 1.4 MiB/s even on loopback.
    m_queue.SetSocket(&m_socket);
}

int CSynchronizeBrevane::SyncFunction()
{
    m_socket.SetReceiveTimeout(2000, true);
    m_socket.SetMaxPayload(GetSyncMaxPayload());
    ++m_session;
    m_connected = false;
    m_synchronised = false;
    m_synchronising = false;
    m_declined = false;
    m_peerSpoke = false;
    m_env.manager.UpdateSyncState();
    if (!m_repeating)
        Log().Log(LOG_SYNC, "CSynchronizeBrevane::SyncFunction() - Start Brevane sync thread localaddr %s, peer %s\n",
                  GetLocalAddress().c_str(), GetPeerAddress().c_str());

    if (m_socket.GetHandle() < 0 && !ConnectLoop()) return 0;

    int result = -1;
    const bool toSelf = GetLocalAddress() == GetPeerAddress();
    if (toSelf)
    {
        Log().Log(LOG_SYNC, "CSynchronizeBrevane::SyncFunction() - Drop sync thread to ourselves localaddr == peer == %s\n",
                  GetPeerAddress().c_str());
        m_restart = false;
        EndSession(true, result);
        return result;
    }

    try
    {
        StartSocket();
        if (ElectMaster() != 0)
        {
            m_declined = true;
            if (!m_repeating)
                Log().Log(LOG_SYNC, "CSynchronizeBrevane::SyncFunction() - Master not elected local %s, peer %s\n",
                          GetLocalAddress().c_str(), GetPeerAddress().c_str());
            EndSession(false, result);
            return result;
        }
        Log().Log(LOG_SYNC, "CSynchronizeBrevane::SyncFunction() - Master elected\n");
        m_repeating = false;
        m_env.manager.SetKeyMismatch(GetPeerAddress(), false);
        m_connected = true;
        m_connecting = false;
        m_failed = false;
        m_env.manager.UpdateSyncState();

        TerminalMonitorMsg version;
        CSyncPayloadWriter(version, SYNC_MSG_PROTOCOL_VERSION, kSyncRequest).Finish();
        Transmit(version);
        DoMessageQueue(-1, SYNC_MSG_PROTOCOL_VERSION, 0);

        const bool master = !m_followsPeer;
        // A session of this server that elected meanwhile may have changed its role before this one
        // counted as connected (later changes end this session): it ends rather than serve a role
        // the server no longer has.
        if (master ? !m_env.manager.IsMaster() : !m_env.manager.FollowsPeerOf(this))
        {
            Log().Log(LOG_SYNC, "CSynchronizeBrevane::SyncFunction() - the role elected with %s is no longer this server's\n",
                      GetPeerAddress().c_str());
            EndSession(false, result);
            return result;
        }
        m_slaveSide = !master;
        m_env.manager.SetMirrorLink(master ? this : nullptr);
        if (!master)
        {
            if (!CheckDatabaseVersion())
            {
                Log().Log(LOG_SYNC, "Database versions do not match. Drop sync thread.\n");
                EndSession(false, result);
                return result;
            }
            if (!TakeMastersCopy())
            {
                EndSession(false, result);
                return result;
            }
        }
        else
            OfferEncryption();
        m_env.manager.UpdateSyncState();
        m_peerConsoleCount = 1;
        // A slave that could not make a change of its master takes its copy again rather than go
        // on past the gap.
        while (DoMessageQueue(-1, kUntilCopyWanted, 0) && TakeMastersCopy())
        {
        }
    }
    catch (const CSyncKeyMismatch&)
    {
        // Logged once per partner by the manager.
        m_declined = true;
    }
    catch (const std::exception& error)
    {
        // Closed by the peer before its first word: it declined, as one that answers does.
        if (!m_connected && !m_peerSpoke && !StopWanted()) m_declined = true;
        if (!m_repeating)
            Log().Log(LOG_SYNC, "CSynchronizeBrevane::SyncFunction() - Caught exception from DoMessageQueue(): %s\n",
                      error.what());
    }
    EndSession(false, result);
    return result;
}

void CSynchronizeBrevane::EndSession(bool toSelf, int& result)
{
    if (StopWanted()) ReadAnswersBeforeEnd();
    const std::string local = GetLocalAddress();
    const std::string peer = GetPeerAddress();
    const bool duplicate = m_env.manager.IsDuplicateLink(local, peer);
    if (!m_repeating || !m_declined)
    {
        Log().Log(LOG_SYNC, "CSynchronizeBrevane::SyncFunction() - Sync thread disconnected, local %s, peer %s\n", local.c_str(),
                  peer.c_str());
        Log().Log(LOG_SYNC, "CSynchronizeBrevane::SyncFunction() - Sync thread is a duplicate = %d\n", duplicate ? 1 : 0);
    }
    {
        LinkLock lock(*this);
        m_synchronised = false;
        m_synchronising = false;
        m_takingChanges = false;
        m_deferChanges = false;
        m_deferredChanges.clear();
        m_copyWanted = false;
        m_confirmedJournalSeq = 0;
        m_connected = false;
        m_connecting = false;
        m_followsPeer = false;
        m_installFailures = 0;
        m_failed = true;
        // The peer sees the end at once; an incoming descriptor stays the connection thread's to close.
        m_socket.Shutdown();
        if (m_socketOwned) m_socket.Close();
        result = StopWanted() || toSelf || duplicate || !m_socketOwned ? 0 : -1;
    }
    // A duplicate too: the session the master ended may be the one this server took for its master
    // link, while the other goes on.
    if (!toSelf && m_env.manager.IsMasterLink(this)) m_env.manager.MasterLinkEnded(this);
    if (m_env.manager.IsMirrorLink(this)) m_env.manager.SetMirrorLink(nullptr);
    m_env.manager.UpdateSyncState();
    ReleaseAllWaitingThreads();
}

void CSynchronizeBrevane::Reset()
{
    // An incoming descriptor is given back, never closed here: its connection thread closes it.
    if (m_socketOwned)
        m_socket.Close();
    else
        m_socket.Detach();
    m_queue.Reset();
    m_nextIndex = 1;
    m_dropSession = false;
    m_proving = false;
    m_slaveSide = false;
    m_catchingUp = false;
    m_masterRelaysReplay = false;
    m_peerReplayComing = false;
    m_partnerReplayTold = false;
    m_markersOut = 0;
    m_paceMarks.clear();
    m_paceMarkOut = false;
    m_earlyClaims.clear();
    m_keyProof.reset();
    m_awaitedFile.reset();
    m_lastJournalSeqSent = 0;
    m_journalSeqAsked.clear();
    m_socketOwned = false;
    m_encryptedSending = false;
    std::lock_guard lock(m_handoverMutex);
    m_handovers.clear();
}

void CSynchronizeBrevane::Transmit(TerminalMonitorMsg& message)
{
    if (m_queue.Send(message) < 0) throw CSyncLinkEnd("send failed");
}

void CSynchronizeBrevane::Transmit(std::unique_ptr<TerminalMonitorMsg> message)
{
    if (m_queue.Send(std::move(message)) < 0) throw CSyncLinkEnd("send failed");
}
