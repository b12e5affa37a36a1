#include "SyncJournalMarks.h"

#include "BoundStatement.h"
#include "LogFile.h"
#include "SqliteHandles.h"

#include <cstdlib>

namespace {

constexpr const char* kCreate = "Create table if not exists SyncJournalMarks (Origin text primary key, Seq integer)";
// Never back: a write's place may come again behind later ones (replayed by a second server).
constexpr const char* kWrite = "Replace into SyncJournalMarks (Origin, Seq) values "
                               "(?1, max(?2, coalesce((Select Seq from SyncJournalMarks where Origin = ?1), 0)))";

}  // namespace

void CreateJournalMarks(CDBThread& db)
{
    RunBound(db, kCreate, {});
}

uint64_t ReadJournalMark(CDBThread& db, const std::string& origin)
{
    const std::string seq = SelectText(db, "Select Seq from SyncJournalMarks where Origin = ?", {origin});
    return seq.empty() ? 0 : std::strtoull(seq.c_str(), nullptr, 10);
}

void WriteJournalMark(CDBThread& db, const std::string& origin, uint64_t seq)
{
    if (origin.empty() || seq == 0) return;
    RunBound(db, kWrite, {origin, static_cast<int64_t>(seq)});
}

int WriteJournalMark(sqlite3* db, const std::string& origin, uint64_t seq)
{
    if (origin.empty() || seq == 0) return SQLITE_OK;
    const SqliteStatement statement = PrepareSqlite(db, kWrite);
    if (!statement) return sqlite3_errcode(db) != SQLITE_OK ? sqlite3_errcode(db) : SQLITE_ERROR;
    sqlite3_bind_text(statement.get(), 1, origin.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement.get(), 2, static_cast<int64_t>(seq));
    const int rc = sqlite3_step(statement.get());
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

bool MarkDatabaseCopy(const std::string& path, const std::string& origin, uint64_t seq)
{
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    const SqliteConnection db(raw);
    if (opened != SQLITE_OK) return false;
    const bool done = sqlite3_exec(db.get(), kCreate, nullptr, nullptr, nullptr) == SQLITE_OK &&
                      WriteJournalMark(db.get(), origin, seq) == SQLITE_OK;
    if (!done) GetLogFile().Log(LOG_SYNC, "MarkDatabaseCopy() - %s: %s\n", path.c_str(), sqlite3_errmsg(db.get()));
    return done;
}
