#pragma once
// The one object that knows every partner-server link: it starts, checks and stops them, holds
// this server's master role, publishes the status rows, and is the way the database threads, the
// procedures and the server core send work to the master or to every peer.
#include "SyncCheckThread.h"
#include "SyncLinkManager.h"
#include "SyncServices.h"
#include "SyncWriteJournal.h"
#include "SynchronizeBrevane.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class CDBThread;
class CDataTable;

struct SyncManagerEnvironment
{
    explicit SyncManagerEnvironment(ISyncServerCore& serverCore) : core(serverCore) {}
    ISyncServerCore& core;
    // The databases; null while they are closed.
    std::function<CDBThread*()> config;
    std::function<CDBThread*()> history;
    // The install folder, ending in '/'.
    std::function<std::string()> installDirectory;
    // True once the service stops.
    std::function<bool()> stopping;
    // A link thread ended: the links are checked at the next housekeeping pass.
    std::function<void()> requestCheck;
    // The reconnect pauses of outgoing links; null: real pauses.
    std::function<bool(int milliseconds)> sleep;
    // The consistency check's clock; null: the steady clock.
    std::function<std::chrono::steady_clock::time_point()> checkClock;
};

// How often a forwarded write looks again whether the master link is ready.
constexpr int kForwardPollMs = 50;
// The most a slave may lag behind the master's changes before a writer on the master waits for
// it (and the longest such a wait), and how often the writer looks again.
constexpr int kMaxApplyLagMs = 2000;
// While a slave replays its kept writes (one asked within kReplayQuietMs), the lag it may have.
constexpr uint32_t kReplayApplyLagMs = 50;
constexpr int kPaceWaitMs = 10;

// The status values and their texts.
constexpr int kSyncSynchronized = 0;
constexpr int kSyncSynchronizing = 1;
constexpr int kSyncConnected = 2;
constexpr int kSyncFailed = 3;
// A slave whose master link is ready but which may still be applying a backlog.
constexpr int kSyncCatchingUp = 4;
// Failed, and a partner's link key differs from this server's.
constexpr int kSyncKeyMismatch = 5;
constexpr int kSyncNotSynchronized = 50;
const char* SyncStateText(int status);
// The better of two states, the way the server's status shows the best of its links.
int BetterSyncState(int a, int b);

class CSynchronizeBrevaneMgr final : public CSyncServices, public ISyncLinkManager
{
public:
    using LinkPtr = std::shared_ptr<CSynchronizeBrevane>;

    explicit CSynchronizeBrevaneMgr(SyncManagerEnvironment environment);
    ~CSynchronizeBrevaneMgr() override;

    // The list.
    void AddThread(const LinkPtr& link);
    // Removes ended links (not those to this server itself); true when one was removed.
    bool CleanUp();
    LinkPtr FindLinkByAddress(const std::string& address, bool includeStopped);
    LinkPtr FindLinkByName(const std::string& name, bool includeStopped);
    std::vector<LinkPtr> Links();
    int CountRunningThreads();
    int GetPeerConsoleCount();
    int GetSyncStatus() const { return m_status; }
    CSyncCheckThread& GetCheckThread() { return m_checkThread; }

    // Start, check and stop, from the server manager.
    void SetPeerListChanged() { m_peerListChanged = true; }
    void StartAllLinks(CDBThread& db);
    void OnHousekeeping(CDBThread& db);
    void CheckLinks(CDBThread& db);
    // Asks every link to stop at once, waits for all, and makes this server master.
    void StopAllThreads();
    // Whether AutoSync is on and CorvisklineServers names the address (or, with a name server, a
    // name that resolves to it).
    bool AcceptsPeer(CDBThread& db, const std::string& address);
    // The session of an incoming link on the calling (connection) thread; false when the peer
    // is refused (logged) or the links stop, nothing started.
    bool RunIncomingLink(CDBThread& db, int socket, const std::string& peerAddress, const std::string& localAddress,
                         std::function<bool()> stopping);

    bool SetMasterLink(CSynchronizeBrevane* link, bool force);
    void UpdateSyncMode();

    // What a link asks of its manager.
    bool IsMaster() override { return CSyncServices::IsMaster(); }
    bool UseNames() override { return m_useNames; }
    SyncUptime GetUptime() override;
    void UpdateSyncState() override;
    void SetMirrorLink(CSynchronizeBrevane* link) override;
    bool IsMasterLink(const CSynchronizeBrevane* link) override;
    bool IsMirrorLink(const CSynchronizeBrevane* link) override;
    bool SetLocalMaster(CSynchronizeBrevane* link) override;
    bool SetPeerMaster(CSynchronizeBrevane* link) override;
    bool FollowsPeerOf(CSynchronizeBrevane* link) override;
    void MasterLinkEnded(CSynchronizeBrevane* link) override;
    bool IsDuplicateLink(const std::string& localAddress, const std::string& peerAddress) override;
    void DeleteFilesOnPeers(const std::vector<std::string>& names, const std::string& userName) override;
    void RequestLinkCheck() override;
    void PeerDroppedDuplicate() override;
    void SetKeyMismatch(const std::string& peerAddress, bool mismatch) override;
    void NoteDeclined(const std::string& peerAddress, bool declined) override;
    bool WasDeclined(const std::string& peerAddress) override;
    std::set<std::string> KeyMismatchPeers();
    void ReplayOntoMaster(const std::string& keptCopy) override;
    SyncJournalPlace JournalPlace() override;
    std::vector<uint64_t> JournalWritesNotHeld() override;
    bool HasKeptWrites() override;
    void PassOnPlace(const void* change, const SyncJournalPlace& place) override;
    void ForgetPlace(const void* change) override;
    // Writes made here as master that a partner may lack.
    size_t JournalSize() { return m_journal.Size(); }

    // Offers to the master link (else the mirror link): the peer's answer, or -1.
    int64_t SubmitQuery(CSqlQuery& query, CDataTable* result, const std::string& userName, int64_t rightsMask,
                        bool inTransaction) override;
    int64_t SubmitQueries(const CStringArrayEx& statements, const CSqlVariableArray* variables, CDataTable* result,
                          const std::string& userName, int64_t rightsMask) override;
    int64_t SubmitMultipleQueries(const CStringArrayEx& statements, const DataTableList* results,
                                  const std::string& userName, int64_t rightsMask) override;
    int64_t SubmitSaveTable(CDataTable& table, const std::string& tableName, bool insertKeys,
                            const std::string& userName, int64_t rightsMask) override;
    int64_t SubmitHistoryQuery(CSqlQuery& query, CDataTable* result, const std::string& userName, int64_t rightsMask,
                               bool inTransaction) override;
    int64_t SubmitHistoryQueries(const CStringArrayEx& statements, const CSqlVariableArray* variables,
                                 CDataTable* result, const std::string& userName, int64_t rightsMask) override;
    int64_t SubmitMultipleHistoryQueries(const CStringArrayEx& statements, const DataTableList* results,
                                         const std::string& userName, int64_t rightsMask) override;
    int64_t SubmitTcl(const std::string& script, CDataTable* result, const std::string& userName,
                      int64_t rightsMask) override;

    // To every ready link.
    void ReplicateQuery(CSqlQuery& query, const std::string& userName, int64_t rightsMask, bool inTransaction) override;
    void ReplicateQueries(const CStringArrayEx& statements, const CSqlVariableArray* variables,
                          const std::string& userName, int64_t rightsMask) override;
    void ReplicateMultipleQueries(const CStringArrayEx& statements, const std::string& userName,
                                  int64_t rightsMask) override;
    void ReplicateSaveTable(CDataTable& table, const std::string& tableName, bool insertKeys,
                            const std::string& userName, int64_t rightsMask) override;
    void ReplicateHistoryQuery(CSqlQuery& query, const std::string& userName, int64_t rightsMask,
                               bool inTransaction) override;
    void ReplicateHistoryQueries(const CStringArrayEx& statements, const CSqlVariableArray* variables,
                                 const std::string& userName, int64_t rightsMask) override;
    void ReplicateMultipleHistoryQueries(const CStringArrayEx& statements, const std::string& userName,
                                         int64_t rightsMask) override;

    // Files, collect-data, change rows and notices.
    bool SendFileToPeers(const std::string& path, const std::string& fileType) override;
    int SendFileToMaster(const std::string& path, const std::string& fileType, std::string& resultText) override;
    int DeleteFilesOnMaster(const std::vector<std::string>& names, const std::string& userName,
                            CDataTable* result) override;
    int CollectDataOnMaster(const std::string& serverName, const std::string& table, int32_t cookie, bool collect);
    void SendCallbacks(int databaseIndex, const CDataTable& changes);
    void NotifyPeers();
    void KeepPace() override;

private:
    // On the master: each ready slave told whether another partner's replay passes through here.
    void TellPartnerReplay(const std::vector<LinkPtr>& links);
    // This server's replay onto its master has ended: the master is told, and its other slaves
    // through it.
    void TellReplayDone();
    // Reads AutoSync and NameServer, then the peer rows; false when AutoSync is off (unless
    // `evenWhenOff`) or unset.
    bool ReadPeerList(CDBThread& db, CDataTable& rows, bool evenWhenOff = false);
    // Some row names a server other than this one.
    bool ListsAnotherServer(const CDataTable& rows) const;
    // Synchronisation off: the writes made here meanwhile are kept, as a master's, for the master
    // this server gives way to once it is on again, as long as the list names a partner.
    void KeepWritesWhileOff();
    std::string RowAddress(const CDataTable& rows, int64_t row) const;
    // The dotted addresses a row names (its Name resolved when names are in use).
    std::vector<std::string> RowAddresses(const CDataTable& rows, int64_t row) const;
    // The row names the address this server's links come from: no link is made to it.
    bool NamesThisServer(const CDataTable& rows, int64_t row) const;
    // On the master: a list that names partners but not this server gets this server's row (the
    // address its links come from), so the list works on every server it reaches.
    void ListThisServer(CDBThread& db, CDataTable& rows);
    bool RowMatches(const CDataTable& rows, int64_t row, const std::string& peerAddress) const;
    // Some row of the list names the peer.
    bool ListsPeer(const CDataTable& rows, const std::string& peerAddress) const;
    LinkPtr StartLink(CDBThread& db, const std::string& address);
    // A live outgoing link to the listed address (or name) is there already.
    bool HasOutgoingLink(const std::string& address);
    void ReplaceMasterLink();
    LinkPtr FindInList(const CSynchronizeBrevane* link);
    // Held by the caller, so the link outlives its request.
    LinkPtr MasterLink();
    // A statement or script to the master link (on the master: to the mirror link) and the wait
    // for its answer: the master's return code, an error of this server's (SQLITE_ERROR with the
    // record's error text), or -1 when it is to run here.
    int64_t Forward(UINT message, SyncRequestRecord& record);
    static int64_t Outcome(int submitted, SyncRequestRecord& record);
    int64_t ForwardQuery(UINT message, CSqlQuery& query, CDataTable* result, const std::string& userName,
                         int64_t rightsMask, bool inTransaction);
    int64_t ForwardQueries(UINT message, const CStringArrayEx& statements, const CSqlVariableArray* variables,
                           CDataTable* result, const std::string& userName, int64_t rightsMask);
    int64_t ForwardMultiple(UINT message, const CStringArrayEx& statements, const DataTableList* results,
                            const std::string& userName, int64_t rightsMask);
    // The request to every ready link, awaiting no answer; the number of links it went to.
    // `change`: the query or statement list replicated, to find a replayed write's place by.
    int ToEveryReadyLink(UINT message, const std::function<void(SyncRequestRecord&)>& fill,
                         const void* change = nullptr);
    SyncJournalPlace PlacePassedOn(const void* change);
    SyncLinkEnvironment LinkEnvironment(CDBThread& db);
    void StopLinks();
    // The service stops: nothing starts any more.
    bool ServerStopping() const;
    // With m_startMutex held: the links are being stopped or were switched off, or the service stops.
    bool StartsNothing() const;
    static bool IsCounted(CSynchronizeBrevane& link);
    SyncCheckEnvironment CheckEnvironment();
    void StartCheckThread(CDBThread& db);

    SyncManagerEnvironment m_env;
    std::atomic<bool> m_peerListChanged{false};
    // The partner list names another server while synchronisation runs: this server's writes as
    // master are kept for a master it may give way to, even while no link to a partner exists
    // (an incoming link that ended is gone until the partner connects again).
    std::atomic<bool> m_partnersListed{false};
    std::atomic<bool> m_useNames{false};
    std::atomic<int> m_status{kSyncFailed};
    int m_checkTicks = 0;
    // Checks that run before the first one is due, after a peer dropped a duplicate session.
    std::atomic<int> m_earlyChecks{0};
    const std::chrono::steady_clock::time_point m_start;
    // Held while a link or the check thread starts, and while the stop takes the links it stops:
    // a start comes before that, or it sees the stop and starts nothing.
    std::mutex m_startMutex;
    std::once_flag m_startCleanUp;
    // Synchronisation was switched off (StopAllThreads) and not started again (StartAllLinks):
    // neither the housekeeping's check nor a partner starts anything. Under m_startMutex.
    bool m_switchedOff = false;
    // Guards the list and the two links; never held while a link is asked anything that waits.
    std::mutex m_mutex;
    std::vector<LinkPtr> m_links;
    LinkPtr m_masterLink;
    LinkPtr m_mirrorLink;
    // Partners refused for a different link key, until one proves the key or the list changes.
    std::set<std::string> m_keyMismatch;
    // A partner's replay passes through this master (its slaves were told so).
    std::atomic<bool> m_partnerReplays{false};
    // Partners whose last session ended without an election, either end taking no part. Its own
    // lock, taken by a link thread that holds its own and never held while taking another.
    std::mutex m_declinedMutex;
    std::set<std::string> m_declined;
    std::mutex m_statusMutex;
    CSyncWriteJournal m_journal;
    // The replayed writes running here, by the query or statement list the database thread
    // replicates, with the place they go on with.
    std::mutex m_passOnMutex;
    std::map<const void*, SyncJournalPlace> m_passOn;
    // The journal file beside the configuration, and the table of how far each server's journal
    // reached it.
    void OpenJournal(CDBThread& db);
    // On the master: the writes every listed partner has confirmed, each through a ready link, are
    // no longer kept.
    void TrimJournal(CDBThread& db);
    // Replays the journal onto a new master, one write after another, and then reports the writes
    // it could not make; joined before the links stop.
    void ReplayWrites();
    // One replay of the journal, until it is empty or no master takes the writes.
    void ReplayKeptWrites();
    std::mutex m_replayMutex;
    // The configuration the replayed writes were taken from.
    std::string m_replayKeptCopy;
    bool m_replaying = false;
    // The worker has not returned yet (it may be reporting after its replay).
    bool m_replayRunning = false;
    // The event texts of the writes the master refused, sent on once the replay is done.
    std::vector<std::string> m_replayFailures;
    // The kept writes are being replayed: this server's new ones wait.
    bool Replaying();
    std::thread m_replayThread;
    // Set while the links stop: forwarded requests no longer wait for a master link and no replay
    // starts.
    std::atomic<bool> m_stopping{false};
    // Sets m_stopping (StopAllThreads clears it once the links stopped) and joins the replay.
    void JoinReplay();
    // Last: its thread stops before anything it uses goes.
    CSyncCheckThread m_checkThread;
};
