// The writes a server made as master, kept in its journal until its partners have them, and
// replayed onto the master whose copy it took.
#include "SynchronizeBrevaneMgr.h"

#include "DataTable.h"
#include "LogFile.h"
#include "MaskedSql.h"
#include "SyncJournalMarks.h"
#include "UnreplayedWrites.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

namespace {

constexpr const char* kJournalFile = "SyncJournal.db";

// The host name, and the address the master knows this server by.
std::string ThisServer(const std::string& address)
{
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    return std::string(host) + (address.empty() ? "" : " (" + address + ")");
}

std::string ReplayFailureText(int64_t rc, const std::string& errorText, const std::string& statement,
                              const std::string& server, const std::string& place, const std::string& keptCopy)
{
    const std::string where = !place.empty()
                                  ? "it is kept whole on " + server + " in " + place + " until an administrator deletes it"
                                  : "it could not be kept on " + server + "; the replaced configuration there is " +
                                        (keptCopy.empty() ? std::string("not kept either") : keptCopy);
    return "A write made on " + server + " while cut off from the master could not be made there (" + std::to_string(rc) +
           (errorText.empty() ? "" : ": " + errorText) + "): " + statement + "; " + where;
}

}  // namespace

void CSynchronizeBrevaneMgr::OpenJournal(CDBThread& db)
{
    const std::string folder = m_env.installDirectory ? m_env.installDirectory() : "";
    m_journal.Open(folder.empty() ? "" : folder + kJournalFile);
    CreateJournalMarks(db);
}

SyncJournalPlace CSynchronizeBrevaneMgr::JournalPlace()
{
    return {m_journal.Origin(), m_journal.LastSeq()};
}

std::vector<uint64_t> CSynchronizeBrevaneMgr::JournalWritesNotHeld()
{
    return m_journal.NotHeld();
}

void CSynchronizeBrevaneMgr::TellReplayDone()
{
    if (const LinkPtr master = MasterLink()) master->TellReplayDone();
}

bool CSynchronizeBrevaneMgr::HasKeptWrites()
{
    return m_journal.Size() > 0;
}

void CSynchronizeBrevaneMgr::TrimJournal(CDBThread& db)
{
    if (!IsMaster()) return;
    CDataTable rows;
    if (!ReadPeerList(db, rows)) return;
    // A slave that confirmed a write still gives its copy up when a cut heals and it follows an
    // older master with the rest: that master has only what is replayed onto it. So a write goes
    // only once every listed partner has it.
    const std::vector<LinkPtr> links = Links();
    uint64_t confirmed = std::numeric_limits<uint64_t>::max();
    bool any = false;
    for (int64_t row = 0; row < rows.GetRowCount(); ++row)
    {
        if (NamesThisServer(rows, row)) continue;
        bool ready = false;
        for (const LinkPtr& link : links)
        {
            if (!link->IsSynchronised() || !RowMatches(rows, row, link->GetPeerAddress())) continue;
            ready = true;
            confirmed = std::min(confirmed, link->GetConfirmedJournalSeq());
        }
        if (!ready) return;
        any = true;
    }
    if (any) m_journal.TrimThrough(confirmed);
}

void CSynchronizeBrevaneMgr::JoinReplay()
{
    std::thread replay;
    {
        // Under the lock: a link finishing its copy meanwhile starts no worker that is never joined.
        std::lock_guard lock(m_replayMutex);
        m_stopping = true;
        replay = std::move(m_replayThread);
    }
    if (replay.joinable()) replay.join();
}

void CSynchronizeBrevaneMgr::ReplayOntoMaster(const std::string& keptCopy)
{
    // The master's copy says which of this server's writes reached it; the rest are replayed.
    CDBThread* db = m_env.config ? m_env.config() : nullptr;
    if (db) m_journal.TrimRuns(AppliedRuns(*db, m_journal.Origin()));
    // The rest are not in this configuration: a copy of it must not claim them.
    m_journal.NoteReplaced();
    const size_t writes = m_journal.Size();
    const auto nothingLeft = [this, writes] {
        std::lock_guard lock(m_replayMutex);
        return writes == 0 && m_replayFailures.empty();
    };
    if (nothingLeft())
    {
        // The master, told there might be writes to replay, waits for none.
        TellReplayDone();
        return;
    }
    std::lock_guard lock(m_replayMutex);
    GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevaneMgr::ReplayOntoMaster() - %zu writes made here go to the master\n", writes);
    m_replayKeptCopy = keptCopy;
    // While the links stop the writes wait in the journal for the next master's copy.
    if (m_replaying || m_stopping) return;
    m_replaying = true;
    // A worker still reporting what it could not make goes on with these: it is never joined here,
    // on the link thread its reports may wait for.
    if (m_replayRunning) return;
    // Not on the link's thread: the requests go through it and wait for the master. A finished
    // worker is joined at once.
    if (m_replayThread.joinable()) m_replayThread.join();
    m_replayRunning = true;
    m_replayThread = std::thread([this] { ReplayWrites(); });
}

void CSynchronizeBrevaneMgr::ReplayWrites()
{
    for (;;)
    {
        ReplayKeptWrites();
        std::vector<std::string> failed;
        bool stopping = false;
        {
            std::lock_guard lock(m_replayMutex);
            // While the links stop (the databases may be going) they wait for the next replay's end.
            stopping = m_stopping;
            if (!stopping) failed.swap(m_replayFailures);
        }
        if (!stopping)
        {
            // Leaves "Catching up": the master has every write it could make.
            UpdateSyncState();
            TellReplayDone();
            // Only now: this server's own writes, these events too, wait behind the replay.
            // Of the object type the other synchronisation rows have.
            for (const std::string& text : failed) m_env.core.AddSystemEvent("system", "SyncReplay", "Failed", text);
        }
        std::lock_guard lock(m_replayMutex);
        if (!m_replaying)
        {
            m_replayRunning = false;
            return;
        }
    }
}

void CSynchronizeBrevaneMgr::ReplayKeptWrites()
{
    for (;;)
    {
        std::optional<SyncJournalEntry> write;
        std::string keptCopy;
        {
            std::lock_guard lock(m_replayMutex);
            // A server that is master again keeps the rest for the next master it gives way to.
            if (!m_stopping && !IsMaster()) write = m_journal.Next(0);
            if (!write)
            {
                m_replaying = false;
                return;
            }
            keptCopy = m_replayKeptCopy;
        }
        SyncRequestRecord record;
        write->Fill(record);
        record.journalOrigin = m_journal.Origin();
        record.journalSeq = write->seq;
        const int64_t rc = Forward(write->message, record);
        // No master to ask: kept for the next one.
        if (rc < 0)
        {
            std::lock_guard lock(m_replayMutex);
            m_replaying = false;
            return;
        }
        // Not confirmed in time: asked again, and the master, which notes every replayed write it
        // made, makes it at most once.
        if (rc == SQLITE_ERROR && (record.errorText == kNotSynchronisedText || record.errorText == kUnconfirmedText))
        {
            GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevaneMgr::ReplayWrites() - write %llu not confirmed; asked again\n",
                             static_cast<unsigned long long>(write->seq));
            // A server that gave way elsewhere answers at once; its session ends in a moment.
            if (record.sent) std::this_thread::sleep_for(std::chrono::milliseconds(kForwardPollMs));
            continue;
        }
        if (rc == 0)
        {
            m_journal.TrimThrough(write->seq);
            continue;
        }
        // Kept before it leaves the journal: a kill between the two keeps it twice, never nowhere.
        const LinkPtr master = MasterLink();
        const std::string server = ThisServer(master ? master->GetLocalAddress() : "");
        const std::string folder = m_env.installDirectory ? m_env.installDirectory() : "";
        const bool kept = !folder.empty() && KeepUnreplayedWrite(folder, {*write, server, rc, record.errorText});
        m_journal.TrimThrough(write->seq);
        const std::string text = ReplayFailureText(rc, record.errorText, MaskedSql(write->Text()), server,
                                                   kept ? folder + kUnreplayedFile : "", keptCopy);
        GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevaneMgr::ReplayWrites() - write %llu: %s\n",
                         static_cast<unsigned long long>(write->seq), text.c_str());
        std::lock_guard lock(m_replayMutex);
        m_replayFailures.push_back(text);
    }
}
