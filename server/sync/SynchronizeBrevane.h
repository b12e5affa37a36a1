#pragma once
// One link to a partner management server: a TCP connection and the thread that serves it. An
// outgoing link connects to its peer itself and reconnects after every lost session; an incoming
// one runs one session on the connection thread that accepted it. A session elects the master,
// exchanges protocol versions, starts the role and then serves messages until the link dies.
#include "BrevaneSyncSocket.h"
#include "CallerContext.h"
#include "SyncOutcome.h"
#include "SyncRequestRecord.h"
#include "SyncLinkManager.h"
#include "TerminalMonitorMsg.h"
#include "TerminalMonitorMsgQueue.h"
#include "Thread.h"
#include "WorkerThread.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

class CDBThread;

// What ends a session from inside its message loop: a socket error, a malformed message, a stop.
class CSyncLinkEnd : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The peer holds another link key: logged once per partner by the manager, not at every attempt.
class CSyncKeyMismatch : public CSyncLinkEnd
{
public:
    CSyncKeyMismatch() : CSyncLinkEnd("key mismatch") {}
};

// A peer that replayed a write it kept within this time is still replaying.
constexpr uint32_t kReplayQuietMs = 1000;
// The pauses before a copy that did not install is asked again: doubled each time up to the last.
constexpr int kInstallRetryFirstMs = 2000;
constexpr int kInstallRetryLastMs = 60000;

struct SyncLinkEnvironment
{
    ISyncLinkManager& manager;
    ISyncServerCore& core;
    CDBThread& config;
    CDBThread& history;
    // The install folder, with its staging folder "tmp/".
    std::string installDirectory;
    // True once the server or the listener stops.
    std::function<bool()> stopping;
    // The reconnect pauses; false ends them early (a stop). Null: a wait that wakes on a stop.
    std::function<bool(int milliseconds)> sleep;
};

class CSynchronizeBrevane : public CThread
{
public:
    explicit CSynchronizeBrevane(SyncLinkEnvironment environment);
    ~CSynchronizeBrevane() override;

    // An outgoing link gives -1 and the peer's address from CorvisklineServers; an incoming one the
    // accepted descriptor (which stays the connection thread's to close) and both dotted addresses.
    void AttachConnection(int socket, const std::string& peerAddress, const std::string& localAddress);

    // A session: 0 not to be retried, -1 to be retried.
    int SyncFunction();
    bool IsSynchronised();

    // Read by the manager.
    std::string GetPeerAddress();
    std::string GetLocalAddress();
    bool IsConnecting() const { return m_connecting; }
    bool IsConnected() const { return m_connected; }
    bool IsSynchronising() const { return m_synchronising; }
    // On a slave's master link: this server may be behind its master (it was paused or its master
    // fell silent) until the master answers a request sent after that, in order behind the rest;
    // or another partner's replay passes through the master until the master says it ended.
    bool IsCatchingUp() const { return m_catchingUp || m_masterRelaysReplay; }
    // On the master: the peer's copy was taken, so every later change goes to it, ready or not.
    bool IsTakingChanges() const { return m_takingChanges; }
    bool IsFailed() const { return m_failed; }
    // This session elected its peer master (whether or not it became the master link).
    bool FollowsPeer() const { return m_followsPeer; }
    // The link connects to its peer itself (and reconnects), rather than serving one accepted connection.
    bool IsOutgoing() const { return m_outgoing; }
    bool GetRestart() const { return m_restart; }
    void ClearRestart() { m_restart = false; }
    // The link is done with for good: no session starts any more, even on a thread that had not
    // begun when this was asked (Stop finds nothing to stop on a link never started).
    void Retire() { m_retired = true; }
    bool IsEncryptedSending() const { return m_encryptedSending; }
    uint32_t GetPeerProtocolVersion() const { return m_peerVersion; }
    // The events requesters wait on: three kept, more made under load and closed as they return.
    CEvent* GetEventHandle();
    void ReturnEventHandle(CEvent* event);
    size_t GetEventPoolSize();
    // A change the master hands every slave: queued on every link first, in the order the changes
    // were made, then sent by each link's thread. Handing it to one link at a time let a write the
    // database thread ran while one link was busy reach the other links first.
    struct Handover
    {
        UINT message = 0;
        SyncRequestRecord record;
        // The session it was queued for: a later one never sends it.
        uint32_t session = 0;
        std::atomic<bool> taken{false};
    };
    // Null when the link is not ready for it (`statement`: a change of a database, which also
    // goes to a peer whose copy was taken).
    std::shared_ptr<Handover> QueueHandover(UINT message, SyncRequestRecord record, bool statement);
    // Has the link's thread send what is queued, this one included: true when it went to the peer.
    bool SendHandover(const std::shared_ptr<Handover>& handover);
    // A requester that gives up takes its request back: the link no longer writes into the
    // record nor signals its event. False when the link had already answered it.
    bool WithdrawRequest(const SyncRequestRecord* record);
    size_t CountPendingResponses();

    // A request of another thread (never the link's own) as the window message: 0 when the link
    // took it and, for a waiting request, the peer answered in time; -1 otherwise. While it waits
    // the requester serves the Sends to its own thread, so two threads awaiting each other go on.
    // A wait lasts at most limitMs, or "SyncRequestTimeout" when it is negative.
    int Submit(UINT message, SyncRequestRecord& record, bool wait, int limitMs = -1);
    // 0 once the event is set, 0x80 on a stop, -1 when the session failed, WAIT_TIMEOUT after
    // limitMs; waits in slices of a second.
    int WaitForEvent(CEvent* event, int limitMs);
    // The thread ran at least once (the manager removes only ended links).
    bool HasStarted() const { return m_everStarted; }
    // Ends the current session at the next turn of its loop; an outgoing link reconnects.
    void DropSession() { m_dropSession = true; }

    // On the master: how long the peer has been applying the changes sent to it (the age of the
    // oldest pace mark it has not answered; it answers each once everything before it is applied),
    // 0 when it is level. Any thread.
    uint32_t GetApplyLagMs() const;
    // Something came from the peer within that time: its answers may still lower the lag.
    bool IsHeardWithin(uint32_t milliseconds) const;
    // On the master: the peer replayed a write it kept within that time (its own consoles wait
    // behind its replay; kReplayQuietMs: it still replays), or takes its copy before a replay.
    bool IsReplayingWithin(uint32_t milliseconds) const;
    // On the master: tells a ready peer whether another partner's replay passes through this
    // server (its writes reach the peer only as they are made here), once at each change.
    void TellPartnerReplay(bool running);
    // On a slave's master link: its replay has ended (every write answered).
    void TellReplayDone();

    // Names this link's subscriptions to terminal-server tables.
    int32_t LinkCookie() const { return m_cookie; }
    int32_t GetPeerConsoleCount() const { return m_peerConsoleCount; }
    // On the master: the journal place up to which the peer has applied this server's writes in
    // this session (an answer came after them); 0 before it is known.
    uint64_t GetConfirmedJournalSeq() const { return m_confirmedJournalSeq; }

protected:
    int ThreadFunction() override;
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // The thread's own mutex, taken for the flags' end-of-session changes and the addresses.
    struct LinkLock
    {
        explicit LinkLock(CSynchronizeBrevane& link) : m_link(link) { m_link.Lock(); }
        ~LinkLock() { m_link.Unlock(); }
        LinkLock(const LinkLock&) = delete;
        LinkLock& operator=(const LinkLock&) = delete;
        CSynchronizeBrevane& m_link;
    };

    // Session phases.
    bool Connect();
    bool ConnectLoop();
    void StartSocket();
    void EndSession(bool toSelf, int& result);
    // A stopped session reads on, for a while, while answers of the peer are awaited: one that
    // follows the stop still reaches its requester.
    void ReadAnswersBeforeEnd();
    void OfferEncryption();
    // "EncryptSync" is "YES" in SystemConfig.
    bool EncryptSyncOn();
    void Reset();

    // Election.
    int ElectMaster();
    // With EncryptSync on, the peer proves it holds this server's key before the election: true
    // when it did or no proof is asked. A wrong proof is a key mismatch: the peer is told, the
    // manager shows it.
    bool ProveKey();
    // The next claim or answer of the election: one the peer sent while its key was being proved
    // first; false when none came in time.
    bool NextElectionMessage();
    int FindPeerInList(const CDataTable& servers);
    void SendClaim(uint16_t code, double days);
    void AnswerClaim(uint16_t code, bool accept);
    int WinElection();
    // The peer is master: this session follows it.
    int FollowPeer();
    int AlreadyHaveMaster();

    // The message loop: true when the wanted message or the extra event came, false on time-out or
    // a silent peer; throws CSyncLinkEnd on a socket error, a malformed message or a stop.
    bool DoMessageQueue(int timeoutMs, int wantedType, int wantedIndex, const WaitHandle* extra = nullptr);
    // The wanted type of a session's own loop: it ends, true, once the slave needs its master's
    // copy again (m_copyWanted).
    static constexpr int kUntilCopyWanted = -2;
    void ReadMessages(int wantedType, int wantedIndex, bool& wanted);
    void PumpWindowMessages();
    // Waits on the handles through the link's window when it has one (a message for the window
    // ends the wait too), else on the handles alone.
    int WaitForInput(std::span<const WaitHandle> handles, int timeoutMs);
    // The slave may be behind its master: with `ask`, a version request goes out whose answer
    // comes after everything the master had sent before it.
    void NoteBehind(bool ask);
    void NoteMarkerAnswered();
    // A master's change that meets a lock another connection holds on this slave's database
    // leaves the slave behind from the first try on: the caller it runs as says so.
    void NoteBehindWhileHeld(CCallerIdentity& caller);
    // On the master, after a change went to the peer: a pace mark, at most one per kPaceMarkMs.
    void SendPaceMark();
    void NotePaceMarkAnswered();
    void ThrowIfStopping();
    bool StopWanted();
    // False on a stop; ends early, true, once `wake` holds.
    bool Pause(int milliseconds, const std::function<bool()>& wake = {});
    bool PauseBeforeRetry();
    static uint32_t Now();

    // Dispatch of one received message (in m_message): 1 when the loop may be waiting for it.
    int ParseMessage(int& index);
    int ParseVersionMsg(int& index);
    int ParseQueryMsg(int& index, bool history);
    int ParseQueriesMsg(int& index, bool history);
    int ParseMultipleQueriesMsg(int& index, bool history);
    int ParseTclMsg(int& index);
    int ParseSendFileMsg(int& index);
    int ParseGetFileMsg(int& index);
    int ParseDeleteFileMsg(int& index);
    int ParseSendCallbacks();
    int ParseCollectDataMsg();
    int ParseConsoleCountMsg();
    int ParseReplayNoticeMsg();
    int ParseEncryptionMsg(int& index);
    [[noreturn]] void KeyMismatch();
    int ParseUnknownMsg();
    // The slave's first copy of its master.
    bool CheckDatabaseVersion();
    enum class CopyOutcome
    {
        Installed,
        // The copy came but did not install: the session goes on.
        NotInstalled,
        // The session ends.
        Failed,
    };
    CopyOutcome InitialSync();
    // InitialSync until the copy installs, pausing longer after each copy that did not: false when
    // the session is to end.
    bool TakeMastersCopy();
    void ApplyDeferredChanges();
    int SyncFiles();
    int GetFileAndInstall(const std::string& folder, const std::string& name, const std::string& type);
    // Statements to the master and files from it, waiting here in the message loop: 0 or -1.
    int SubmitQueryDirect(const std::string& sql, CDataTable& result);
    // As above, and -2 for a file that came but could not be stored (nothing of it stays).
    int GetFile(const std::string& name, std::string& staged);
    // The plain answer to the file request under way comes next: its content goes straight into
    // the staging file as it arrives instead of into memory. 1 read, -1 the connection is to end.
    bool NextIsAwaitedFile();
    int ReceiveAwaitedFile();
    // Runs `work` on a worker thread while the message loop goes on serving the peer and other
    // threads' requests: its result, or false when it did not end in time (it keeps running).
    bool ServeWhile(std::function<int()> work, int& result);
    // Installs a file staged in "tmp/" on a worker thread while the message loop runs: the
    // installer's result, or -1 when it did not end in time.
    int InstallReceivedFile(const std::string& name, const std::string& type, std::string& text);
    struct ReceivedFile
    {
        std::string name;
        std::string type;
        std::string text;
    };
    int InstallFileWorker(ReceivedFile& file);
    // Replaces the configuration by the staged copy, keeping the one it replaces; with mergeLocks
    // the object locks are then made equal to the master's.
    int InstallDatabase(const std::string& name, bool mergeLocks);
    // After a replacement: the name of the copy kept at `copy` (pruned to the newest, named in an
    // event), empty when keeping it gave `kept` other than 0.
    std::string NoteReplacedDatabase(const std::string& copy, int kept);
    int MergePeerTable(const std::string& table);
    static int64_t FindMatchingRow(const CDataTable& table, int64_t row, const std::vector<int64_t>& keys,
                                   const CDataTable& other, const std::vector<int64_t>& otherKeys);

    // A peer's request awaiting an answer that a slave must not run: the peer still takes this
    // server for its master (its session ends at the next turn), and a write made here would be
    // acknowledged and then lost with this server's next copy. The outcome says so.
    bool RefusedAsSlave(bool wantsResult, SyncOutcome& outcome);
    // A write another server replays, asked for again (or replayed by another server too), that
    // this configuration already holds under one of its places: that very write, not a later one.
    bool AppliedBefore(bool history, bool wantsResult, const SyncChangePlaces& places);
    // A change a peer asked for that the database could not take (IsStorageFailure). On a slave, a
    // change of its master so left out leaves a gap no later change fills:
    // the failure is logged and recorded, the link is no longer ready, and the master's later
    // changes wait unapplied until its copy, asked again, replaces them all.
    // `statements` gives them for the log (masked).
    void NotMadeHere(bool history, bool wantsResult, int resultCode, const std::function<std::string()>& statements);
    // A response to a request of ours: the requester's result; 1 with the index.
    int HandleResponse(int& index);
    [[noreturn]] void Malformed(const char* what);

    // A request awaiting its response.
    struct strSyncMessage
    {
        int type = 0;
        SyncRequestRecord* request = nullptr;
        CEvent* event = nullptr;
        int index = 0;
    };
    // Requests of other threads (window messages): 1 refused, 0 taken. With `reply` the sender
    // is answered before the message leaves.
    LRESULT OnRequest(UINT message, CEvent* event, SyncRequestRecord& record, bool reply);
    // The queued handovers, oldest first.
    void SendHandovers();
    // The message for a window request, with the next index; false when it cannot be built.
    bool BuildRequest(UINT message, const SyncRequestRecord& record, uint16_t flags, TerminalMonitorMsg& out);
    void AddPending(int type, SyncRequestRecord* record, CEvent* event, int index);
    void HandleMessageResponse(int index);
    void ReleaseAllWaitingThreads();
    static void MarkFailed(int type, SyncRequestRecord& record);

    // Sending: everything goes through the queue; a failed send ends the session.
    void Transmit(TerminalMonitorMsg& message);
    void Transmit(std::unique_ptr<TerminalMonitorMsg> message);
    // For requests of other threads: false when the message cannot go (no session, a broken one).
    bool TrySend(TerminalMonitorMsg& message);
    // The flags of a response to the received message: 0x8000 when it came enciphered and this
    // end enciphers.
    uint16_t ResponseFlags() const;
    void SendResultTable(uint16_t code, uint32_t index, const CDataTable* table, const SyncOutcome& outcome);

    SyncLinkEnvironment m_env;
    int32_t m_nextIndex = 1;
    BrevaneSyncSocket m_socket;
    TerminalMonitorMsgQueue m_queue;
    TerminalMonitorMsg m_message;
    std::string m_peerAddress;
    std::string m_localAddress;
    std::atomic<bool> m_connecting{false};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_synchronised{false};
    std::atomic<bool> m_synchronising{false};
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_followsPeer{false};
    std::atomic<bool> m_retired{false};
    std::atomic<bool> m_restart{false};
    std::atomic<bool> m_everStarted{false};
    std::atomic<bool> m_dropSession{false};
    std::atomic<bool> m_takingChanges{false};
    // The slave's side of its master link, while it may be behind.
    bool m_slaveSide = false;
    std::atomic<bool> m_catchingUp{false};
    // The slave's side: the master said a partner's replay passes through it.
    std::atomic<bool> m_masterRelaysReplay{false};
    // The master's side: what the peer was last told of a partner's replay in this session.
    std::atomic<bool> m_partnerReplayTold{false};
    int m_markersOut = 0;
    uint32_t m_lastTurn;
    // While the peer proves its key: its claims wait here for the election.
    bool m_proving = false;
    std::vector<TerminalMonitorMsg> m_earlyClaims;
    // The peer's answer to this end's key challenge.
    std::optional<uint64_t> m_keyProof;
    // On a slave during its copy: the master's changes made after the copy was taken, applied in
    // order once it is installed.
    bool m_deferChanges = false;
    std::vector<TerminalMonitorMsg> m_deferredChanges;
    // On a slave: a change of the master could not be made here, so its copy is taken again.
    bool m_copyWanted = false;
    // The configuration the last installed copy replaced.
    std::string m_keptCopy;
    // Copies of this session that did not install: the first is an event, the rest are logged.
    int m_installFailures = 0;
    // The file request this end waits for, and what became of its content.
    struct AwaitedFile
    {
        uint32_t index = 0;
        std::string name;
        bool received = false;
        int saved = -1;
    };
    std::optional<AwaitedFile> m_awaitedFile;
    bool m_socketOwned = false;
    // Set before the link is shared.
    bool m_outgoing = false;
    std::atomic<bool> m_encryptedSending{false};
    std::atomic<uint32_t> m_peerVersion{1};
    std::atomic<int32_t> m_peerConsoleCount{0};
    std::atomic<uint32_t> m_lastReceive;
    // On the master: when each unanswered pace mark went out, oldest first (the link's thread),
    // and the oldest for other threads (valid while m_paceMarkOut).
    std::deque<uint32_t> m_paceMarks;
    std::atomic<uint32_t> m_oldestPaceMark{0};
    std::atomic<bool> m_peerReplayed{false};
    // On the master: the peer said, as it asked for its copy, that it has writes of its own to
    // replay once the copy is installed, and has not yet said the replay ended.
    std::atomic<bool> m_peerReplayComing{false};
    std::atomic<uint32_t> m_lastPeerReplay{0};
    std::atomic<bool> m_paceMarkOut{false};
    uint32_t m_lastConsoleCountRequest;
    // On the master: the last journal place sent, the place each console-count request went out
    // behind (0 while the peer was not ready), and the place its answer confirmed.
    uint64_t m_lastJournalSeqSent = 0;
    std::deque<uint64_t> m_journalSeqAsked;
    std::atomic<uint64_t> m_confirmedJournalSeq{0};
    bool m_stopSeen = false;
    // The session ended without an election because one end takes no part; how many did in a row,
    // and whether the last already said so (the next attempts log nothing until one elects).
    bool m_declined = false;
    int m_declines = 0;
    bool m_repeating = false;
    // The peer sent a message in this session: one that closes it before saying anything takes
    // no part (its synchronisation is off, or this server is not in its list).
    bool m_peerSpoke = false;
    const int32_t m_cookie;
    // Under the thread's mutex.
    std::list<strSyncMessage> m_pending;
    // Sessions are counted, so a handover never outlives the one it was queued for.
    std::atomic<uint32_t> m_session{0};
    std::mutex m_handoverMutex;
    std::deque<std::shared_ptr<Handover>> m_handovers;
    std::vector<std::unique_ptr<CEvent>> m_pool;
    std::vector<bool> m_poolInUse;
    bool m_poolReady = true;
    // Installations that outlived their wait; joined when the link goes. Declared last, so they end
    // before anything they use.
    std::vector<std::unique_ptr<CWorkerThread>> m_lateWorkers;
};
