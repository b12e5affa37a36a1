#pragma once
// What a partner-server link asks of the synchronisation manager and of the server core. The
// manager implements both; tests give recording ones.
#include "SyncJournalPlace.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDataTable;
class CServerFiles;
class CSynchronizeBrevane;

// The time since the manager started, in days; not valid when its computation overflowed.
struct SyncUptime
{
    double days = 0;
    bool valid = true;
};

// A span in days is valid when it is a number within the range of a date-time span.
bool IsValidUptimeDays(double days);
// A peer's claimed up-time is possible when it is not negative and does not reach back before the
// epoch of this server's clock.
bool IsPossiblePeerUptimeDays(double days, std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

class ISyncLinkManager
{
public:
    virtual ~ISyncLinkManager() = default;

    // This server is the master (no other link is its master link).
    virtual bool IsMaster() = 0;
    // Peers in CorvisklineServers are matched by Name (resolved) rather than IPAddress.
    virtual bool UseNames() = 0;
    virtual SyncUptime GetUptime() = 0;
    // Turns the links' flags into the server's status rows.
    virtual void UpdateSyncState() = 0;
    // The link the master replicates to; null clears it.
    virtual void SetMirrorLink(CSynchronizeBrevane* link) = 0;
    virtual bool IsMasterLink(const CSynchronizeBrevane* link) = 0;
    virtual bool IsMirrorLink(const CSynchronizeBrevane* link) = 0;
    // This server becomes master (the link won) or the slave of the link's peer; false when
    // another live link is and stays this server's master link (for a slave, one with another peer).
    virtual bool SetLocalMaster(CSynchronizeBrevane* link) = 0;
    virtual bool SetPeerMaster(CSynchronizeBrevane* link) = 0;
    // This server's master link is the link or another session with the link's peer.
    virtual bool FollowsPeerOf(CSynchronizeBrevane* link) = 0;
    // The master link's session ended: another live link that elected its peer master takes its
    // place (both ends of a pair may connect at once, and the master keeps only one of the two
    // sessions), else this server is master again.
    virtual void MasterLinkEnded(CSynchronizeBrevane* link) = 0;
    // Another link joins the same two addresses.
    virtual bool IsDuplicateLink(const std::string& localAddress, const std::string& peerAddress) = 0;
    // On the master: every ready peer deletes the same files.
    virtual void DeleteFilesOnPeers(const std::vector<std::string>& names, const std::string& userName) = 0;
    // On the master: every ready peer installs the file; true when at least one link took it (each
    // has read the file by then).
    virtual bool SendFileToPeers(const std::string& path, const std::string& fileType) = 0;
    // The peer's link key differs from this server's (or no longer does): the status shows it.
    virtual void SetKeyMismatch(const std::string& peerAddress, bool mismatch) = 0;
    // How the last session with the peer ended: without an election because either end takes no
    // part, or not. A partner asked again and again, each time by a new incoming link, is logged
    // once, not at every attempt, until a session with it elects.
    virtual void NoteDeclined(const std::string& peerAddress, bool declined) = 0;
    virtual bool WasDeclined(const std::string& peerAddress) = 0;
    // A link thread ended: the next housekeeping pass checks the links at once.
    virtual void RequestLinkCheck() = 0;
    // The peer dropped a session with this server as the duplicate of the other one; that other may
    // have ended here already (refused for a master elected meanwhile), leaving neither server a link.
    virtual void PeerDroppedDuplicate() = 0;
    // On a slave that installed its master's copy: the writes it acknowledged as master since it
    // last took a copy go to the master, in order; `keptCopy` names the configuration it gave up.
    virtual void ReplayOntoMaster(const std::string& keptCopy) = 0;
    // This server holds writes it acknowledged as master that may have to be replayed.
    virtual bool HasKeptWrites() = 0;
    // Where this server's journal stands (its last write); read on the configuration database
    // thread as a copy of it is taken.
    virtual SyncJournalPlace JournalPlace() = 0;
    // The writes of this server's journal up to there that its configuration does not hold (kept
    // from a configuration it gave up, their replay not done): a copy of it holds all others.
    virtual std::vector<uint64_t> JournalWritesNotHeld() = 0;
    // While a replayed write runs here as master, the place it goes on with to every slave (and
    // into this server's journal) beside this server's own: `change` is the query or statement
    // list the database thread replicates.
    virtual void PassOnPlace(const void* change, const SyncJournalPlace& place) = 0;
    virtual void ForgetPlace(const void* change) = 0;
};

class ISyncServerCore
{
public:
    virtual ~ISyncServerCore() = default;

    // The cached AutoSync value.
    virtual bool GetAutoSync() = 0;
    // Start (collect) or stop a subscription of the table of a terminal server's monitor.
    virtual void CollectData(const std::string& serverName, const std::string& tableName, int32_t cookie,
                             bool collect) = 0;
    // The master replaced the configuration: the consoles refresh at the next housekeeping pass.
    virtual void SetConfigurationReplaced() = 0;
    // The master's change rows for this server's consoles (0 configuration, 1 history).
    virtual void PostRemoteChanges(int databaseIndex, std::unique_ptr<CDataTable> changes) = 0;
    // The console count now; a refresh runs in the background.
    virtual int GetConsoleCount() = 0;
    virtual void RefreshConsoleCount() = 0;
    // The installers of the install folder; null while they are not there.
    virtual CServerFiles* GetServerFiles() = 0;
    // A local event-history row of synchronisation ("Synchronization", value, description).
    virtual void AddSyncEvent(const std::string& value, const std::string& description) = 0;
    // An event-history row of the server itself ("System", parameter, value, description, of the
    // object type given), written on the master and replicated from it.
    virtual void AddSystemEvent(const std::string& objectType, const std::string& parameter, const std::string& value,
                                const std::string& description) = 0;
};
