#pragma once
// The writes a server acknowledged as master that its partners may not have. When it gives its
// configuration up for a master's copy (a cut healed, a restart after a kill), those the master
// lacks are replayed onto it, so nothing a console was told was written is lost. The journal is a
// file of its own, written before the console's answer, so it outlives a killed process.
#include "SqliteHandles.h"
#include "SyncJournalPlace.h"
#include "SyncRequestRecord.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct SyncJournalEntry
{
    // Its place in the journal: every write gets a higher one than all before it.
    uint64_t seq = 0;
    // WM_USER_SQL_MSG, WM_USER_SQL_QUERIES or WM_USER_SQL_MULTIPLE.
    UINT message = 0;
    std::string sql;
    CSqlVariableArray variables;
    bool inTransaction = false;
    CStringArrayEx statements;
    std::string userName;
    int64_t rightsMask = 0;
    // A write replayed here from another server's journal: its place there.
    SyncJournalPlace source;

    // The request that runs it again; the statement text an administrator is shown.
    void Fill(SyncRequestRecord& record) const;
    std::string Text() const;
};

class CSyncWriteJournal
{
public:
    // At most this many writes are kept; older ones are dropped (and logged) past it.
    static constexpr size_t kLimit = 100000;

    // The journal file; empty: one in memory, which a restart loses. Reopening the same file
    // keeps what it holds.
    bool Open(const std::string& path);
    // Names this server's writes among every server's: the same for the life of the file.
    std::string Origin();
    // A change of the configuration database, as a replication request carries it (a table save
    // comes as its statements); its sequence number, 0 when it was not kept.
    uint64_t Add(UINT message, const SyncRequestRecord& record);
    // The sequence number of the last write kept, 0 before the first.
    uint64_t LastSeq();
    // The oldest write kept after `seq`, with the place it came with when it was replayed here.
    std::optional<SyncJournalEntry> Next(uint64_t seq);
    // Drops the writes up to `seq`: every partner that matters has them.
    void TrimThrough(uint64_t seq);
    // Drops the writes of these runs of sequence numbers: the master's copy holds them.
    void TrimRuns(const std::vector<std::pair<uint64_t, uint64_t>>& runs);
    // The configuration was replaced by a master's copy: the writes kept so far are not in it
    // (until replayed onto the master, which then sends them back as its own).
    void NoteReplaced();
    // The writes kept that the configuration does not hold, in order: those of a configuration
    // given up and not yet replayed (the replay stopped when this server became master again).
    std::vector<uint64_t> NotHeld();
    void Clear();
    size_t Size();

private:
    bool OpenLocked(const std::string& path);
    bool Run(const char* sql);
    // The write (and its place) in the open transaction; its sequence number, 0 on failure.
    uint64_t InsertLocked(const SyncJournalEntry& entry, const std::string& variables, const std::string& statements);
    // True when writes were dropped.
    bool DropThroughLocked(uint64_t seq);
    bool DropRunLocked(uint64_t first, uint64_t last);
    uint64_t LastSeqLocked();

    std::mutex m_mutex;
    SqliteConnection m_db;
    std::string m_path;
    std::string m_origin;
    bool m_overflowLogged = false;
};
