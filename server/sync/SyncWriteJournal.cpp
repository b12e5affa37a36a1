/*
 * Keeps acknowledged writes as rows of an SQLite database, numbered by an autoincrement Seq, so
 * they can be read back in order and replayed. Add stores a write together with the place it came
 * from, Next walks the rows by number, and the trims delete those no longer needed. NoteReplaced
 * marks how far the numbers had got when the configuration was replaced, and NotHeld lists the
 * rows still kept up to that mark. The connection is opened without SQLite's own mutex, so m_mutex
 * must be held wherever it is used; Run and the methods ending in Locked rely on their caller for
 * that.
 */
#include "SyncWriteJournal.h"

#include "Encryption.h"
#include "LogFile.h"

#include <charconv>
#include <string_view>

namespace {

// The fields a kept write shares with the request that carries it, either way.
template <typename To, typename From>
void CopyWrite(To& to, const From& from)
{
    // The message and the journal places are not copied here; Add and Fill see to the source place
    // themselves. A new field of a write has to go in here, in the table, in InsertLocked and in
    // Next.
    to.userName = from.userName;
    to.rightsMask = from.rightsMask;
    to.sql = from.sql;
    to.variables = from.variables;
    to.inTransaction = from.inTransaction;
    to.statements = from.statements;
}

using Statement = SqliteStatement;

// Gives an empty statement on failure, already logged, so callers only test it.
Statement Prepare(sqlite3* db, const char* sql)
{
    Statement statement = PrepareSqlite(db, sql);
    if (!statement) GetLogFile().Log(LOG_SYNC, "CSyncWriteJournal - %s: %s\n", sql, sqlite3_errmsg(db));
    return statement;
}

std::string_view ColumnText(sqlite3_stmt* statement, int column)
{
    // Read as a blob with its byte count, so text with zero bytes in it comes back whole. The view
    // points into the statement's memory and ends with its next step or its destruction, so
    // callers copy what they keep.
    const auto* text = static_cast<const char*>(sqlite3_column_blob(statement, column));
    return text ? std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(statement, column))) : std::string_view();
}

// Each statement as its length, ':' and its text, so any text survives.
std::string PackStatements(const CStringArrayEx& statements)
{
    std::string packed;
    // "ab" and "c:d" become "2:ab3:c:d"; an empty statement is "0:", while an empty list is an
    // empty string.
    for (const std::string& statement : statements) packed += std::to_string(statement.size()) + ":" + statement;
    return packed;
}

CStringArrayEx UnpackStatements(std::string_view packed)
{
    CStringArrayEx statements;
    while (!packed.empty())
    {
        // The first colon always ends a length: in "2:ab3:c:d" it is at 1, "ab" is taken and 4
        // characters go, leaving "3:c:d", whose second colon is skipped as text.
        const size_t colon = packed.find(':');
        if (colon == std::string_view::npos) break;
        size_t length = 0;
        const auto [end, error] = std::from_chars(packed.data(), packed.data() + colon, length);
        // Damaged data ends the list but keeps the statements read so far. The length is compared
        // with what is left after the colon, so a huge one cannot overflow the sum.
        if (error != std::errc() || end != packed.data() + colon || length > packed.size() - colon - 1) break;
        statements.push_back(std::string(packed.substr(colon + 1, length)));
        packed.remove_prefix(colon + 1 + length);
    }
    return statements;
}

}  // namespace

// The record has no field for the message, and its journalOrigin and journalSeq are left as they
// were: the caller deals with these.
void SyncJournalEntry::Fill(SyncRequestRecord& record) const
{
    CopyWrite(record, *this);
    record.journalSource = source;
}

std::string SyncJournalEntry::Text() const
{
    if (message == WM_USER_SQL_MSG) return sql;
    std::string text;
    for (const std::string& statement : statements) text += (text.empty() ? "" : "; ") + statement;
    return text;
}

bool CSyncWriteJournal::Open(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    // After a fall back to memory m_path is empty, so a later call with the file's path tries the
    // file again.
    if (m_db && path == m_path) return true;
    if (OpenLocked(path)) return true;
    GetLogFile().Log(LOG_SYNC, "CSyncWriteJournal::Open() - %s cannot be used; the writes are kept in memory only\n",
                     path.c_str());
    // True says that a journal is open, not that it is on disk.
    return OpenLocked("");
}

bool CSyncWriteJournal::OpenLocked(const std::string& path)
{
    m_db.reset();
    m_origin.clear();
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.empty() ? ":memory:" : path.c_str(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Owned before the result is looked at, because SQLite usually hands out a handle even when
    // opening fails, and that one must be closed too.
    m_db.reset(raw);
    if (rc != SQLITE_OK) return false;
    m_path = path;
    // A lock held by another connection is waited for up to 5 seconds instead of failing the
    // statement at once.
    sqlite3_busy_timeout(m_db.get(), 5000);
    // Every write is on disk before its console hears of it, as the configuration's own are.
    if (!Run("pragma journal_mode=WAL") || !Run("pragma synchronous=FULL") ||
        !Run("create table if not exists Writes (Seq integer primary key autoincrement, Message integer, Sql text, "
             "Variables blob, InTransaction integer, Statements blob, UserName text, RightsMask integer)") ||
        !Run("create table if not exists Origin (Id text)") ||
        !Run("create table if not exists Sources (Seq integer primary key, Origin text, SourceSeq integer)") ||
        !Run("create table if not exists Replaced (Through integer)"))
        return false;
    {
        const Statement read = Prepare(m_db.get(), "select Id from Origin");
        if (read && sqlite3_step(read.get()) == SQLITE_ROW) m_origin = std::string(ColumnText(read.get(), 0));
    }
    // A new journal numbers its writes from 1 again, so it needs a new name: under an old one, its
    // places would be mistaken for earlier writes.
    if (!m_origin.empty()) return true;
    uint8_t random[8];
    CEncryption::GenerateRandom(random, sizeof random);
    m_origin = CEncryption::BytesToHex(random, sizeof random);
    const Statement write = Prepare(m_db.get(), "insert into Origin (Id) values (?)");
    if (!write) return false;
    sqlite3_bind_text(write.get(), 1, m_origin.c_str(), -1, SQLITE_TRANSIENT);
    return sqlite3_step(write.get()) == SQLITE_DONE;
}

bool CSyncWriteJournal::Run(const char* sql)
{
    char* error = nullptr;
    const int rc = sqlite3_exec(m_db.get(), sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK)
        GetLogFile().Log(LOG_SYNC, "CSyncWriteJournal - %s: %s\n", sql, error ? error : sqlite3_errstr(rc));
    // The error text is allocated by SQLite and must go back to it; null is allowed.
    sqlite3_free(error);
    return rc == SQLITE_OK;
}

std::string CSyncWriteJournal::Origin()
{
    std::lock_guard lock(m_mutex);
    // Without an earlier Open a journal in memory is made, so there is a name to give.
    if (!m_db) OpenLocked("");
    return m_origin;
}

uint64_t CSyncWriteJournal::Add(UINT message, const SyncRequestRecord& record)
{
    SyncJournalEntry entry;
    entry.message = message;
    CopyWrite(entry, record);
    entry.source = record.journalSource;
    std::string variables;
    // Variables that cannot be turned into bytes refuse the write before anything is stored.
    if (!entry.variables.empty() && entry.variables.ToBytes(variables) != 0) return 0;
    const std::string statements = PackStatements(entry.statements);

    std::lock_guard lock(m_mutex);
    if (!m_db) OpenLocked("");
    // The write and the place it came with are kept together or not at all.
    if (!Run("begin immediate")) return 0;
    const uint64_t seq = InsertLocked(entry, variables, statements);
    // A failed insert skips the commit and goes straight to the rollback, without which the
    // transaction could stay open and the next "begin immediate" fail.
    if (seq == 0 || !Run("commit"))
    {
        GetLogFile().Log(LOG_SYNC, "CSyncWriteJournal::Add() - the write was not kept: %s\n", sqlite3_errmsg(m_db.get()));
        Run("rollback");
        return 0;
    }
    // The limit goes by number, not by rows: write 100005 drops everything up to 5. The drop
    // stands before the flag in the condition because it must run for each write past the limit,
    // while the flag only silences the log. It reports true just when rows went, so writes already
    // trimmed log nothing.
    if (seq > kLimit && DropThroughLocked(seq - kLimit) && !m_overflowLogged)
    {
        GetLogFile().Log(LOG_SYNC, "CSyncWriteJournal::Add() - more than %zu writes no partner confirmed; the oldest are not kept\n",
                         kLimit);
        m_overflowLogged = true;
    }
    return seq;
}

uint64_t CSyncWriteJournal::InsertLocked(const SyncJournalEntry& entry, const std::string& variables,
                                         const std::string& statements)
{
    const Statement insert = Prepare(m_db.get(),
                                     "insert into Writes (Message, Sql, Variables, InTransaction, Statements, UserName, "
                                     "RightsMask) values (?, ?, ?, ?, ?, ?, ?)");
    if (!insert) return 0;
    sqlite3_bind_int64(insert.get(), 1, entry.message);
    // SQLITE_STATIC makes SQLite read the caller's buffers without copying, so they must stay
    // unchanged until the step is done.
    sqlite3_bind_text(insert.get(), 2, entry.sql.data(), static_cast<int>(entry.sql.size()), SQLITE_STATIC);
    sqlite3_bind_blob(insert.get(), 3, variables.data(), static_cast<int>(variables.size()), SQLITE_STATIC);
    sqlite3_bind_int(insert.get(), 4, entry.inTransaction ? 1 : 0);
    sqlite3_bind_blob(insert.get(), 5, statements.data(), static_cast<int>(statements.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert.get(), 6, entry.userName.data(), static_cast<int>(entry.userName.size()), SQLITE_STATIC);
    sqlite3_bind_int64(insert.get(), 7, entry.rightsMask);
    if (sqlite3_step(insert.get()) != SQLITE_DONE) return 0;
    const auto seq = static_cast<uint64_t>(sqlite3_last_insert_rowid(m_db.get()));
    // A write first made here gets no row in Sources.
    if (entry.source.seq == 0) return seq;
    const Statement source = Prepare(m_db.get(), "insert or replace into Sources (Seq, Origin, SourceSeq) values (?, ?, ?)");
    if (!source) return 0;
    sqlite3_bind_int64(source.get(), 1, static_cast<int64_t>(seq));
    sqlite3_bind_text(source.get(), 2, entry.source.origin.data(), static_cast<int>(entry.source.origin.size()), SQLITE_STATIC);
    sqlite3_bind_int64(source.get(), 3, static_cast<int64_t>(entry.source.seq));
    // A lost place counts as a failure of the whole write, and Add then rolls both rows back.
    return sqlite3_step(source.get()) == SQLITE_DONE ? seq : 0;
}

bool CSyncWriteJournal::DropThroughLocked(uint64_t seq)
{
    return DropRunLocked(1, seq);
}

bool CSyncWriteJournal::DropRunLocked(uint64_t first, uint64_t last)
{
    const auto drop = [this, first, last](const char* sql) {
        const Statement statement = Prepare(m_db.get(), sql);
        if (!statement) return false;
        sqlite3_bind_int64(statement.get(), 1, static_cast<int64_t>(first));
        sqlite3_bind_int64(statement.get(), 2, static_cast<int64_t>(last));
        // A delete that matches nothing still ends with SQLITE_DONE, so the count of changes
        // decides. A run such as 5 to 3 matches nothing.
        return sqlite3_step(statement.get()) == SQLITE_DONE && sqlite3_changes(m_db.get()) > 0;
    };
    drop("delete from Sources where Seq between ? and ?");
    // Only this result counts, since a write need not have a row in Sources.
    return drop("delete from Writes where Seq between ? and ?");
}

uint64_t CSyncWriteJournal::LastSeq()
{
    std::lock_guard lock(m_mutex);
    return LastSeqLocked();
}

uint64_t CSyncWriteJournal::LastSeqLocked()
{
    // Unlike Add and Origin, this opens no journal.
    if (!m_db) return 0;
    // The counter, not the last row: it stays where it was once the rows are gone.
    const Statement read = Prepare(m_db.get(), "select seq from sqlite_sequence where name = 'Writes'");
    // There is no counter row before the first write. With writes 1 to 7 added and trimmed, the
    // answer is still 7 and the next write gets 8.
    if (!read || sqlite3_step(read.get()) != SQLITE_ROW) return 0;
    return static_cast<uint64_t>(sqlite3_column_int64(read.get(), 0));
}

// Start with 0 and pass the number of each entry on to the next call; gaps are skipped, so with
// rows 3 and 7, Next(3) gives 7. The lock is free between calls, so writes added meanwhile are
// found too.
std::optional<SyncJournalEntry> CSyncWriteJournal::Next(uint64_t seq)
{
    std::lock_guard lock(m_mutex);
    if (!m_db) return std::nullopt;
    const Statement read = Prepare(m_db.get(),
                                   "select Seq, Message, Sql, Variables, InTransaction, Statements, UserName, RightsMask, "
                                   "Origin, SourceSeq from Writes left join Sources using (Seq) where Seq > ? order by Seq limit 1");
    if (!read) return std::nullopt;
    sqlite3_bind_int64(read.get(), 1, static_cast<int64_t>(seq));
    if (sqlite3_step(read.get()) != SQLITE_ROW) return std::nullopt;
    SyncJournalEntry entry;
    entry.seq = static_cast<uint64_t>(sqlite3_column_int64(read.get(), 0));
    entry.message = static_cast<UINT>(sqlite3_column_int64(read.get(), 1));
    entry.sql = std::string(ColumnText(read.get(), 2));
    const std::string_view variables = ColumnText(read.get(), 3);
    if (!variables.empty()) entry.variables.FromBytes(variables);
    entry.inTransaction = sqlite3_column_int(read.get(), 4) != 0;
    entry.statements = UnpackStatements(ColumnText(read.get(), 5));
    entry.userName = std::string(ColumnText(read.get(), 6));
    entry.rightsMask = sqlite3_column_int64(read.get(), 7);
    entry.source.origin = std::string(ColumnText(read.get(), 8));
    // Without a row in Sources the joined columns are null, which read as an empty origin and 0.
    entry.source.seq = static_cast<uint64_t>(sqlite3_column_int64(read.get(), 9));
    return entry;
}

void CSyncWriteJournal::TrimThrough(uint64_t seq)
{
    std::lock_guard lock(m_mutex);
    if (!m_db || seq == 0) return;
    // Once a trim has removed something, a new overflow is logged again.
    if (DropThroughLocked(seq)) m_overflowLogged = false;
}

void CSyncWriteJournal::TrimRuns(const std::vector<std::pair<uint64_t, uint64_t>>& runs)
{
    std::lock_guard lock(m_mutex);
    if (!m_db) return;
    bool dropped = false;
    // The drop comes first in the expression; the other way round, the first success would skip
    // the remaining runs.
    for (const auto& [first, last] : runs) dropped = DropRunLocked(first, last) || dropped;
    if (dropped) m_overflowLogged = false;
}

void CSyncWriteJournal::NoteReplaced()
{
    std::lock_guard lock(m_mutex);
    if (!m_db) return;
    // Read under the same lock as the mark is written, so no write can slip in between. If it is
    // 7, write 8 belongs to the new configuration.
    const std::string through = std::to_string(LastSeqLocked());
    if (!Run("begin immediate")) return;
    // The old mark and the new one change in one transaction, so a kill between them cannot leave
    // the table without a mark.
    if (!Run("delete from Replaced") || !Run(("insert into Replaced (Through) values (" + through + ")").c_str()) ||
        !Run("commit"))
        Run("rollback");
}

std::vector<uint64_t> CSyncWriteJournal::NotHeld()
{
    std::lock_guard lock(m_mutex);
    std::vector<uint64_t> seqs;
    if (!m_db) return seqs;
    // With the mark at 7 and rows 5, 7 and 9 left, the result is 5 and 7. Without a mark the bound
    // is 0, below the first number, and nothing is listed.
    const Statement read =
        Prepare(m_db.get(), "select Seq from Writes where Seq <= (select coalesce(max(Through), 0) from Replaced) order by Seq");
    while (read && sqlite3_step(read.get()) == SQLITE_ROW) seqs.push_back(static_cast<uint64_t>(sqlite3_column_int64(read.get(), 0)));
    return seqs;
}

void CSyncWriteJournal::Clear()
{
    // The two calls lock one after the other, because m_mutex is not recursive and must not be
    // held here. A write added between them has a higher number and stays.
    TrimThrough(LastSeq());
}

// Counts the rows still kept, which trims make fewer than LastSeq; a failed read also gives 0.
size_t CSyncWriteJournal::Size()
{
    std::lock_guard lock(m_mutex);
    if (!m_db) return 0;
    const Statement count = Prepare(m_db.get(), "select count(*) from Writes");
    if (!count || sqlite3_step(count.get()) != SQLITE_ROW) return 0;
    return static_cast<size_t>(sqlite3_column_int64(count.get(), 0));
}
