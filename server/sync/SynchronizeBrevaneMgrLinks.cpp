// Starting, checking and stopping the links, and the peers the manager accepts.
#include "SynchronizeBrevaneMgr.h"

#include "BoundStatement.h"
#include "DataTable.h"
#include "IPAddress.h"
#include "LogFile.h"
#include "ReplacedCopies.h"
#include "StagedCopies.h"
#include "SyncOwnAddress.h"

#include <strings.h>
#include <thread>

namespace {

// The link check runs from this housekeeping call on: about a minute after the start.
constexpr int kFirstCheckTick = 12;

}  // namespace

SyncLinkEnvironment CSynchronizeBrevaneMgr::LinkEnvironment(CDBThread& db)
{
    CDBThread* history = m_env.history ? m_env.history() : nullptr;
    return {*this, m_env.core, db, history ? *history : db, m_env.installDirectory ? m_env.installDirectory() : "",
            m_env.stopping, m_env.sleep};
}

bool CSynchronizeBrevaneMgr::ReadPeerList(CDBThread& db, CDataTable& rows, bool evenWhenOff)
{
    CDataTable config;
    RunBound(db, "Select AutoSync, NameServer from BrevaneConfig", {}, {.result = &config});
    if (config.GetRowCount() == 0 || (config.GetInt64At(0, 0) == 0 && !evenWhenOff)) return false;
    m_useNames = !config.GetStringAt(0, 1).empty();
    rows = CDataTable();
    RunBound(db, "Select * from CorvisklineServers", {}, {.result = &rows});
    return true;
}

std::string CSynchronizeBrevaneMgr::RowAddress(const CDataTable& rows, int64_t row) const
{
    return rows.GetString(row, m_useNames ? "Name" : "IPAddress");
}

bool CSynchronizeBrevaneMgr::RowMatches(const CDataTable& rows, int64_t row, const std::string& peerAddress) const
{
    if (!m_useNames) return strcasecmp(rows.GetString(row, "IPAddress").c_str(), peerAddress.c_str()) == 0;
    CIPAddress resolved;
    resolved.Resolve(rows.GetString(row, "Name"));
    return resolved.HasAddress(peerAddress);
}

bool CSynchronizeBrevaneMgr::ListsPeer(const CDataTable& rows, const std::string& peerAddress) const
{
    for (int64_t row = 0; row < rows.GetRowCount(); ++row)
        if (RowMatches(rows, row, peerAddress)) return true;
    return false;
}

std::vector<std::string> CSynchronizeBrevaneMgr::RowAddresses(const CDataTable& rows, int64_t row) const
{
    if (!m_useNames) return {rows.GetString(row, "IPAddress")};
    CIPAddress resolved;
    resolved.Resolve(rows.GetString(row, "Name"));
    CStringArrayEx texts;
    resolved.GetAddressTexts(texts);
    return {texts.begin(), texts.end()};
}

bool CSynchronizeBrevaneMgr::NamesThisServer(const CDataTable& rows, int64_t row) const
{
    for (const std::string& address : RowAddresses(rows, row))
        if (SyncOwnAddressToward(address) == address) return true;
    return false;
}

void CSynchronizeBrevaneMgr::ListThisServer(CDBThread& db, CDataTable& rows)
{
    if (rows.GetRowCount() == 0 || !IsMaster()) return;
    std::string own;
    for (int64_t row = 0; row < rows.GetRowCount(); ++row)
    {
        if (NamesThisServer(rows, row)) return;
        const std::vector<std::string> addresses = RowAddresses(rows, row);
        if (own.empty() && !addresses.empty()) own = SyncOwnAddressToward(addresses.front());
    }
    if (own.empty()) return;
    // The list is the servers' common one: written on one server, it reaches the others with the
    // master's copy, and each must find its partners in it.
    GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevaneMgr::ListThisServer() - CorvisklineServers does not name this server: %s added\n",
                     own.c_str());
    // Only when missing: the write may be replayed onto a master whose list has the row already.
    RunBound(db,
             "Insert into CorvisklineServers (Name, IPAddress) select ?, ? where not exists "
             "(select 1 from CorvisklineServers where IPAddress = ? collate nocase or Name = ? collate nocase)",
             {own, own, own, own});
    ReadPeerList(db, rows);
}

bool CSynchronizeBrevaneMgr::ListsAnotherServer(const CDataTable& rows) const
{
    for (int64_t row = 0; row < rows.GetRowCount(); ++row)
        if (!NamesThisServer(rows, row)) return true;
    return false;
}

bool CSynchronizeBrevaneMgr::AcceptsPeer(CDBThread& db, const std::string& address)
{
    CDataTable rows;
    return !address.empty() && ReadPeerList(db, rows) && ListsPeer(rows, address);
}

bool CSynchronizeBrevaneMgr::RunIncomingLink(CDBThread& db, int socket, const std::string& peerAddress,
                                             const std::string& localAddress, std::function<bool()> stopping)
{
    if (!AcceptsPeer(db, peerAddress))
    {
        // The partner asks again after each of its pauses: said once until a session with it elects.
        if (!WasDeclined(peerAddress))
            GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevaneMgr::RunIncomingLink() - %s is not a partner server or synchronisation is off; connection closed\n",
                             peerAddress.c_str());
        NoteDeclined(peerAddress, true);
        return false;
    }
    SyncLinkEnvironment environment = LinkEnvironment(db);
    environment.stopping = [own = m_env.stopping, listener = std::move(stopping)] {
        return (own && own()) || (listener && listener());
    };
    const auto link = std::make_shared<CSynchronizeBrevane>(std::move(environment));
    {
        std::lock_guard lock(m_startMutex);
        if (StartsNothing())
        {
            // Said, or a partner refused while the links stop could only be guessed at.
            GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevaneMgr::RunIncomingLink() - the links are stopping; connection from %s closed\n",
                             peerAddress.c_str());
            return false;
        }
        link->AttachConnection(socket, peerAddress, localAddress);
        AddThread(link);
    }
    CleanUp();
    UpdateSyncMode();
    link->RunInCallingThread();
    return true;
}

CSynchronizeBrevaneMgr::LinkPtr CSynchronizeBrevaneMgr::StartLink(CDBThread& db, const std::string& address)
{
    const auto link = std::make_shared<CSynchronizeBrevane>(LinkEnvironment(db));
    link->AttachConnection(-1, address, "");
    {
        std::lock_guard lock(m_startMutex);
        if (StartsNothing()) return nullptr;
        AddThread(link);
        link->Start(true);
    }
    CleanUp();
    UpdateSyncMode();
    return link;
}

bool CSynchronizeBrevaneMgr::HasOutgoingLink(const std::string& address)
{
    CIPAddress resolved;
    if (m_useNames) resolved.Resolve(address);
    for (const LinkPtr& link : Links())
    {
        if (!link->IsOutgoing() || link->IsStopRequested() || !link->IsRunning()) continue;
        // Named until it connects, then its dotted address.
        const std::string peer = link->GetPeerAddress();
        if (strcasecmp(peer.c_str(), address.c_str()) == 0 || (m_useNames && resolved.HasAddress(peer))) return true;
    }
    return false;
}

void CSynchronizeBrevaneMgr::StartAllLinks(CDBThread& db)
{
    // A change of the settings applied while the service stops starts nothing.
    if (ServerStopping()) return;
    {
        std::lock_guard lock(m_startMutex);
        m_switchedOff = false;
    }
    // Before the first link: no copy is being kept, made or installed yet, so any cut short by a
    // kill is debris (a received copy's journal left beside it refused every later copy).
    std::call_once(m_startCleanUp, [this] {
        if (!m_env.installDirectory) return;
        RemoveUnfinishedReplacedCopies(m_env.installDirectory());
        RemoveUnfinishedStagedCopies(m_env.installDirectory());
    });
    OpenJournal(db);
    CDataTable rows;
    m_partnersListed = false;
    if (ReadPeerList(db, rows))
    {
        ListThisServer(db, rows);
        m_partnersListed = ListsAnotherServer(rows);
        // Called again at every change of the settings and every installed copy: a partner keeps
        // one outgoing link, or the extra ones meet each other's sessions as duplicates.
        for (int64_t row = 0; row < rows.GetRowCount(); ++row)
            if (!NamesThisServer(rows, row) && !HasOutgoingLink(RowAddress(rows, row))) StartLink(db, RowAddress(rows, row));
    }
    // Alone, this server's configuration is nobody else's: nothing it wrote before is replayed.
    if (!m_partnersListed) m_journal.Clear();
    StartCheckThread(db);
}

void CSynchronizeBrevaneMgr::OnHousekeeping(CDBThread& db)
{
    const bool early = m_earlyChecks > 0 && m_earlyChecks.fetch_sub(1) > 0;
    if (++m_checkTicks >= kFirstCheckTick || early) CheckLinks(db);
    TrimJournal(db);
    // A partner's replay or this server's backlog may have ended meanwhile (a replay that began
    // before its partner's link was ready holds no state at "Catching up", but the slaves told of it).
    if (m_status == kSyncCatchingUp || m_partnerReplays) UpdateSyncState();
    m_checkThread.PostMessage(WM_TIMER, 0, 0);
}

void CSynchronizeBrevaneMgr::CheckLinks(CDBThread& db)
{
    if (ServerStopping()) return;
    bool changed = CleanUp();
    const bool listChanged = m_peerListChanged.exchange(false);
    CDataTable rows;
    const bool listOn = ReadPeerList(db, rows);
    if (listChanged)
    {
        if (listOn) ListThisServer(db, rows);
        // A partner no longer listed shows no mismatch.
        for (const std::string& peer : KeyMismatchPeers())
        {
            if (listOn && ListsPeer(rows, peer)) continue;
            std::lock_guard lock(m_mutex);
            m_keyMismatch.erase(peer);
        }
    }
    // Every check, not only after a change of the list: an outgoing link that ended as the
    // duplicate of a session its partner had begun is gone for good, and when that session ends
    // too no link would be left to either server.
    bool partners = false;
    if (listOn)
        for (int64_t row = 0; row < rows.GetRowCount(); ++row)
        {
            if (NamesThisServer(rows, row)) continue;
            partners = true;
            const std::string address = RowAddress(rows, row);
            const LinkPtr found = m_useNames ? FindLinkByName(address, true) : FindLinkByAddress(address, true);
            if (found) continue;
            StartLink(db, address);
            changed = true;
        }
    if (listChanged)
    {
        m_partnersListed = partners;
        if (!partners) m_journal.Clear();
        for (const LinkPtr& link : Links())
        {
            if (listOn && ListsPeer(rows, link->GetPeerAddress())) continue;
            link->ClearRestart();
            link->Stop(0);
        }
    }
    for (const LinkPtr& link : Links())
    {
        if (link->IsRunning() || !link->GetRestart() || !link->HasStarted()) continue;
        std::lock_guard lock(m_startMutex);
        // A stop meanwhile cleared the restart.
        if (StartsNothing() || !link->GetRestart()) continue;
        GetLogFile().Log(LOG_THREADS, "Restarting synchronization thread\n");
        link->Start(true);
        changed = true;
    }
    StartCheckThread(db);
    if (changed) UpdateSyncMode();
}

void CSynchronizeBrevaneMgr::StopAllThreads()
{
    {
        std::lock_guard lock(m_startMutex);
        m_switchedOff = true;
    }
    JoinReplay();
    StopLinks();
    m_checkThread.Stop(0);
    KeepWritesWhileOff();
    SetMasterLink(nullptr, true);
    m_stopping = false;
}

void CSynchronizeBrevaneMgr::KeepWritesWhileOff()
{
    // A restart while off must not lose them either: the journal file is opened here too. A
    // server that stops leaves its databases alone.
    CDBThread* db = m_env.config ? m_env.config() : nullptr;
    CDataTable rows;
    const bool stopping = ServerStopping();
    if (db && !stopping) OpenJournal(*db);
    m_partnersListed = db && !stopping && ReadPeerList(*db, rows, true) && ListsAnotherServer(rows);
}

bool CSynchronizeBrevaneMgr::ServerStopping() const
{
    return m_env.stopping && m_env.stopping();
}

bool CSynchronizeBrevaneMgr::StartsNothing() const
{
    return m_stopping || m_switchedOff || ServerStopping();
}

void CSynchronizeBrevaneMgr::StopLinks()
{
    std::vector<LinkPtr> links;
    {
        // m_stopping is set: a link not in this list never starts.
        std::lock_guard lock(m_startMutex);
        links = Links();
    }
    // Every link is asked at once: N links stop in the time of the slowest, not of all together.
    std::vector<std::thread> stoppers;
    for (const LinkPtr& link : links)
    {
        link->ClearRestart();
        // An incoming link added just before runs on its connection thread after this: it must
        // find the stop there, as its thread never started for Stop to find.
        link->Retire();
        stoppers.emplace_back([link] { link->Stop(0); });
    }
    for (std::thread& stopper : stoppers) stopper.join();
}
