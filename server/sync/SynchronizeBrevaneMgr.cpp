#include "SynchronizeBrevaneMgr.h"

#include "BoundStatement.h"
#include "DataTable.h"
#include "EventLog.h"
#include "IPAddress.h"
#include "LogFile.h"

#include <algorithm>
#include <strings.h>

namespace {

// Enough for the dropped session and the one refused here to have both ended.
constexpr int kEarlyLinkChecks = 3;

bool SameText(const std::string& a, const std::string& b)
{
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace

const char* SyncStateText(int status)
{
    switch (status)
    {
    case kSyncSynchronized: return "Synchronized";
    case kSyncSynchronizing: return "Synchronizing";
    case kSyncConnected: return "Connected";
    case kSyncFailed: return "Synchronization Failed";
    case kSyncCatchingUp: return "Catching up";
    case kSyncKeyMismatch: return "Synchronization Failed: key mismatch";
    default: return "Not Synchronized";
    }
}

int BetterSyncState(int a, int b)
{
    static constexpr int kBestFirst[] = {kSyncSynchronized, kSyncCatchingUp, kSyncSynchronizing, kSyncConnected,
                                         kSyncKeyMismatch,  kSyncFailed,     kSyncNotSynchronized};
    for (const int state : kBestFirst)
        if (a == state || b == state) return state;
    return kSyncNotSynchronized;
}

CSynchronizeBrevaneMgr::CSynchronizeBrevaneMgr(SyncManagerEnvironment environment)
    : m_env(std::move(environment)), m_start(std::chrono::steady_clock::now()), m_checkThread(CheckEnvironment())
{
}

CSynchronizeBrevaneMgr::~CSynchronizeBrevaneMgr()
{
    // Nothing is published here: at exit the databases may be gone before the manager.
    JoinReplay();
    StopLinks();
}

std::vector<CSynchronizeBrevaneMgr::LinkPtr> CSynchronizeBrevaneMgr::Links()
{
    std::lock_guard lock(m_mutex);
    return m_links;
}

void CSynchronizeBrevaneMgr::AddThread(const LinkPtr& link)
{
    std::lock_guard lock(m_mutex);
    m_links.push_back(link);
}

bool CSynchronizeBrevaneMgr::CleanUp()
{
    bool removed = false;
    for (const LinkPtr& link : Links())
    {
        if (!link->HasStarted() || link->IsRunning() || link->GetRestart()) continue;
        if (link->GetLocalAddress() == link->GetPeerAddress()) continue;
        bool wasMaster = false;
        {
            std::lock_guard lock(m_mutex);
            const auto found = std::find(m_links.begin(), m_links.end(), link);
            if (found == m_links.end()) continue;
            m_links.erase(found);
            wasMaster = m_masterLink == link;
            if (m_mirrorLink == link) m_mirrorLink.reset();
        }
        // Forwarders still holding the link keep it alive until they return.
        if (wasMaster) ReplaceMasterLink();
        removed = true;
    }
    return removed;
}

CSynchronizeBrevaneMgr::LinkPtr CSynchronizeBrevaneMgr::FindInList(const CSynchronizeBrevane* link)
{
    std::lock_guard lock(m_mutex);
    const auto found = std::find_if(m_links.begin(), m_links.end(), [&](const LinkPtr& item) { return item.get() == link; });
    return found == m_links.end() ? nullptr : *found;
}

CSynchronizeBrevaneMgr::LinkPtr CSynchronizeBrevaneMgr::FindLinkByAddress(const std::string& address, bool includeStopped)
{
    for (const LinkPtr& link : Links())
    {
        if (link->IsStopRequested() || !SameText(link->GetPeerAddress(), address)) continue;
        if (!includeStopped && !link->IsRunning()) continue;
        return link;
    }
    return nullptr;
}

CSynchronizeBrevaneMgr::LinkPtr CSynchronizeBrevaneMgr::FindLinkByName(const std::string& name, bool includeStopped)
{
    CIPAddress resolved;
    resolved.Resolve(name);
    CStringArrayEx addresses;
    resolved.GetAddressTexts(addresses);
    for (const std::string& address : addresses)
        if (LinkPtr link = FindLinkByAddress(address, includeStopped)) return link;
    return nullptr;
}

bool CSynchronizeBrevaneMgr::IsDuplicateLink(const std::string& localAddress, const std::string& peerAddress)
{
    int count = 0;
    for (const LinkPtr& link : Links())
        if (!link->IsStopRequested() && link->IsRunning() && (link->IsConnected() || link->IsConnecting()) &&
            SameText(link->GetPeerAddress(), peerAddress) && SameText(link->GetLocalAddress(), localAddress))
            ++count;
    return count > 1;
}

int CSynchronizeBrevaneMgr::CountRunningThreads()
{
    int count = 0;
    for (const LinkPtr& link : Links())
        if (link->IsRunning()) ++count;
    return count + (m_checkThread.IsRunning() ? 1 : 0);
}

int CSynchronizeBrevaneMgr::GetPeerConsoleCount()
{
    int count = 0;
    for (const LinkPtr& link : Links()) count += link->GetPeerConsoleCount();
    return count;
}

SyncUptime CSynchronizeBrevaneMgr::GetUptime()
{
    // Full resolution, so two servers started within the same second still differ.
    const std::chrono::duration<double, std::ratio<86400>> days = std::chrono::steady_clock::now() - m_start;
    return {days.count(), IsValidUptimeDays(days.count())};
}

void CSynchronizeBrevaneMgr::SetKeyMismatch(const std::string& peerAddress, bool mismatch)
{
    {
        std::lock_guard lock(m_mutex);
        const bool changed = mismatch ? m_keyMismatch.insert(peerAddress).second : m_keyMismatch.erase(peerAddress) > 0;
        if (!changed) return;
    }
    if (mismatch)
    {
        // Once per partner, not at every retry.
        const std::string text = "Synchronization with " + peerAddress +
                                 " refused: its link key differs from this server's (SyncKey128, SyncKey256)";
        GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevaneMgr::SetKeyMismatch() - %s\n", text.c_str());
        WriteEventLogEntry(EVENTLOG_WARNING_TYPE, text);
        // Whatever the state shows: a master still synchronised with others reads no failure.
        m_env.core.AddSyncEvent(SyncStateText(kSyncKeyMismatch), text);
    }
    UpdateSyncState();
}

void CSynchronizeBrevaneMgr::NoteDeclined(const std::string& peerAddress, bool declined)
{
    std::lock_guard lock(m_declinedMutex);
    if (declined)
        m_declined.insert(peerAddress);
    else
        m_declined.erase(peerAddress);
}

bool CSynchronizeBrevaneMgr::WasDeclined(const std::string& peerAddress)
{
    std::lock_guard lock(m_declinedMutex);
    return m_declined.count(peerAddress) > 0;
}

std::set<std::string> CSynchronizeBrevaneMgr::KeyMismatchPeers()
{
    std::lock_guard lock(m_mutex);
    return m_keyMismatch;
}

void CSynchronizeBrevaneMgr::RequestLinkCheck()
{
    if (m_env.requestCheck) m_env.requestCheck();
}

void CSynchronizeBrevaneMgr::PeerDroppedDuplicate()
{
    // The next few checks (each once a link thread ends, or every 5 s) start a link for a partner
    // left without one. Only this end does so, so the two servers do not meet in step again.
    m_earlyChecks = kEarlyLinkChecks;
    RequestLinkCheck();
}

bool CSynchronizeBrevaneMgr::IsMasterLink(const CSynchronizeBrevane* link)
{
    std::lock_guard lock(m_mutex);
    return m_masterLink && m_masterLink.get() == link;
}

bool CSynchronizeBrevaneMgr::IsMirrorLink(const CSynchronizeBrevane* link)
{
    std::lock_guard lock(m_mutex);
    return m_mirrorLink && m_mirrorLink.get() == link;
}

void CSynchronizeBrevaneMgr::SetMirrorLink(CSynchronizeBrevane* link)
{
    LinkPtr held = link ? FindInList(link) : nullptr;
    std::lock_guard lock(m_mutex);
    m_mirrorLink = std::move(held);
}

bool CSynchronizeBrevaneMgr::SetMasterLink(CSynchronizeBrevane* link, bool force)
{
    LinkPtr held = link ? FindInList(link) : nullptr;
    if (link && !held) return false;
    std::vector<LinkPtr> formerSlaves;
    {
        std::lock_guard lock(m_mutex);
        const bool change = force || !m_masterLink || m_masterLink == held || !m_masterLink->IsRunning();
        if (!change) return false;
        const bool becomesSlave = held && CSyncServices::IsMaster();
        m_masterLink = held;
        SetMaster(!held);
        // The peers that took this server as master would stay slaves of a slave: their sessions
        // end, so they elect again.
        if (becomesSlave)
            for (const LinkPtr& other : m_links)
                if (other != held && other->IsConnected()) formerSlaves.push_back(other);
    }
    for (const LinkPtr& other : formerSlaves)
    {
        GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevaneMgr::SetMasterLink() - this server is a slave now; ending the session with %s\n",
                         other->GetPeerAddress().c_str());
        other->DropSession();
    }
    UpdateSyncMode();
    return true;
}

bool CSynchronizeBrevaneMgr::SetPeerMaster(CSynchronizeBrevane* link)
{
    // Both ends of a pair may connect at once: a second session with the master's server may take
    // over when the first ends.
    return SetMasterLink(link, false) || FollowsPeerOf(link);
}

bool CSynchronizeBrevaneMgr::FollowsPeerOf(CSynchronizeBrevane* link)
{
    const LinkPtr master = MasterLink();
    return master && (master.get() == link || master->GetPeerAddress() == link->GetPeerAddress());
}

bool CSynchronizeBrevaneMgr::SetLocalMaster(CSynchronizeBrevane* link)
{
    return SetMasterLink(nullptr, IsMasterLink(link));
}

void CSynchronizeBrevaneMgr::MasterLinkEnded(CSynchronizeBrevane* link)
{
    LinkPtr successor;
    {
        // One decision under the lock: a session electing meanwhile either is found here or finds
        // no master link and takes the role itself.
        std::lock_guard lock(m_mutex);
        if (!m_masterLink || m_masterLink.get() != link) return;
        for (const LinkPtr& other : m_links)
            if (other.get() != link && other->FollowsPeer() && !other->IsStopRequested() && other->IsRunning())
            {
                successor = other;
                break;
            }
        m_masterLink = successor;
        SetMaster(!successor);
    }
    if (successor)
        GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevaneMgr::MasterLinkEnded() - the other session with %s goes on as the master link\n",
                         successor->GetPeerAddress().c_str());
    UpdateSyncMode();
}

void CSynchronizeBrevaneMgr::ReplaceMasterLink()
{
    for (const LinkPtr& link : Links())
        if (link->IsRunning() && link->GetLocalAddress() != link->GetPeerAddress() && link->IsConnected())
        {
            SetMasterLink(link.get(), true);
            return;
        }
    SetMasterLink(nullptr, true);
}

bool CSynchronizeBrevaneMgr::IsCounted(CSynchronizeBrevane& link)
{
    return !link.IsStopRequested() && link.IsRunning() && link.GetLocalAddress() != link.GetPeerAddress();
}

void CSynchronizeBrevaneMgr::UpdateSyncMode()
{
    CDBThread* db = m_env.config ? m_env.config() : nullptr;
    if (!db) return;
    {
        // One update at a time, as the state's: the role is read and written together, so that
        // a session taking the master link away never has its older "Master" land after "Slave".
        std::lock_guard lock(m_statusMutex);
        const char* replace = "Replace into ServerProperties (Property, Value) values (?, ?)";
        RunBound(*db, replace, {std::string("SyncMode"), std::string(IsMaster() ? "Master" : "Slave")});
        std::vector<std::string> peers;
        for (const LinkPtr& link : Links())
        {
            if (!IsCounted(*link)) continue;
            const std::string peer = link->GetPeerAddress();
            if (std::find(peers.begin(), peers.end(), peer) == peers.end()) peers.push_back(peer);
        }
        std::string joined;
        for (const std::string& peer : peers) joined += (joined.empty() ? "" : ";") + peer;
        RunBound(*db, replace, {std::string("SyncPeers"), joined});
    }
    UpdateSyncState();
}

void CSynchronizeBrevaneMgr::TellPartnerReplay(const std::vector<LinkPtr>& links)
{
    // A partner's kept writes reach the other slaves only as they are made here: those read
    // "Catching up" as long as this master does for the replay.
    bool partnerReplays = false;
    const bool master = IsMaster();
    for (const LinkPtr& link : links) partnerReplays = partnerReplays || (master && link->IsReplayingWithin(kReplayQuietMs));
    m_partnerReplays = partnerReplays;
    for (const LinkPtr& link : links)
        if (link->IsSynchronised() && !IsMasterLink(link.get()))
            link->TellPartnerReplay(partnerReplays && !link->IsReplayingWithin(kReplayQuietMs));
}

void CSynchronizeBrevaneMgr::UpdateSyncState()
{
    // One update at a time, so a later state is never overwritten by an earlier one and a change is
    // written and logged once.
    std::lock_guard lock(m_statusMutex);
    const bool replaying = Replaying();
    int status = kSyncNotSynchronized;
    bool anyBehind = false;
    const std::vector<LinkPtr> links = Links();
    TellPartnerReplay(links);
    for (const LinkPtr& link : links)
    {
        if (!IsCounted(*link)) continue;
        // Behind, too, while this server's kept writes are still being replayed onto its master,
        // or a partner's onto this one.
        const bool behind = link->IsCatchingUp() || (replaying && IsMasterLink(link.get())) ||
                            link->IsReplayingWithin(kReplayQuietMs);
        if (link->IsSynchronised())
        {
            status = BetterSyncState(status, behind ? kSyncCatchingUp : kSyncSynchronized);
            anyBehind = anyBehind || behind;
        }
        else if (link->IsSynchronising())
            status = BetterSyncState(status, kSyncSynchronizing);
        // Failed while connected: a slave whose copy did not install, waiting to ask again.
        else if (link->IsFailed())
            status = BetterSyncState(status, kSyncFailed);
        else if (link->IsConnected())
            status = BetterSyncState(status, kSyncConnected);
        // A partner taking its copy before it replays: those writes are not here yet either.
        anyBehind = anyBehind || link->IsReplayingWithin(kReplayQuietMs);
    }
    // One link done does not hide another still catching up (a partner's replay coming in).
    if (status == kSyncSynchronized && anyBehind) status = kSyncCatchingUp;
    {
        std::lock_guard lock(m_mutex);
        if (!m_keyMismatch.empty() && (status == kSyncFailed || status == kSyncNotSynchronized)) status = kSyncKeyMismatch;
    }
    CDBThread* db = m_env.config ? m_env.config() : nullptr;
    if (db)
    {
        const std::string text = SyncStateText(status);
        CDataTable current;
        RunBound(*db, "Select Value from ServerProperties where Property=?", {std::string("SyncState")}, {.result = &current});
        if (current.GetRowCount() == 0 || current.GetStringAt(0, 0) != text)
        {
            RunBound(*db, "Replace into ServerProperties (Property, Value) values (?, ?)", {std::string("SyncState"), text});
            // A key mismatch has its event per partner.
            if (status != kSyncSynchronizing && status != kSyncConnected && status != kSyncCatchingUp &&
                status != kSyncKeyMismatch)
                m_env.core.AddSyncEvent(text, text);
        }
    }
    m_status = status;
}
