#include "SyncJournalMarks.h"

#include "BoundStatement.h"
#include "DataTable.h"
#include "LogFile.h"
#include "SqliteHandles.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr const char* kCreate = "Create table if not exists SyncAppliedWrites (Origin text, First integer, Last integer, "
                                "primary key (Origin, First))";
// Runs that overlap or touch [?2, ?3] merge with it into one.
constexpr const char* kTouching = "Select min(First), max(Last) from SyncAppliedWrites where Origin = ?1 and "
                                  "First <= ?3 + 1 and Last + 1 >= ?2";
constexpr const char* kDropTouching = "Delete from SyncAppliedWrites where Origin = ?1 and First <= ?3 + 1 and Last + 1 >= ?2";
constexpr const char* kInsert = "Insert into SyncAppliedWrites (Origin, First, Last) values (?1, ?2, ?3)";

uint64_t ToSeq(const std::string& text)
{
    return text.empty() ? 0 : std::strtoull(text.c_str(), nullptr, 10);
}

int Step(sqlite3* db, const char* sql, const std::string& origin, uint64_t first, uint64_t last, SyncSeqRun* touching)
{
    const SqliteStatement statement = PrepareSqlite(db, sql);
    if (!statement) return sqlite3_errcode(db) != SQLITE_OK ? sqlite3_errcode(db) : SQLITE_ERROR;
    sqlite3_bind_text(statement.get(), 1, origin.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement.get(), 2, static_cast<int64_t>(first));
    sqlite3_bind_int64(statement.get(), 3, static_cast<int64_t>(last));
    const int rc = sqlite3_step(statement.get());
    if (rc == SQLITE_ROW && touching && sqlite3_column_type(statement.get(), 0) != SQLITE_NULL)
        *touching = {std::min(first, static_cast<uint64_t>(sqlite3_column_int64(statement.get(), 0))),
                     std::max(last, static_cast<uint64_t>(sqlite3_column_int64(statement.get(), 1)))};
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

// Adds the run [first, last] to the origin's, merged with those it touches.
int NoteRun(sqlite3* db, const std::string& origin, uint64_t first, uint64_t last)
{
    if (origin.empty() || first == 0) return SQLITE_OK;
    SyncSeqRun merged{first, last};
    if (const int rc = Step(db, kTouching, origin, first, last, &merged); rc != SQLITE_OK) return rc;
    if (const int rc = Step(db, kDropTouching, origin, first, last, nullptr); rc != SQLITE_OK) return rc;
    return Step(db, kInsert, origin, merged.first, merged.second, nullptr);
}

}  // namespace

void CreateJournalMarks(CDBThread& db)
{
    RunBound(db, kCreate, {});
    // An earlier version's marks: the highest write of each origin, taken as all up to it. A copy
    // of such a version may still hold runs a newer server's copy brought it before: older than
    // the marks, so they join them (one run from the first write on, as far as the runs it reaches
    // go) rather than stand in for them.
    if (SelectText(db, "Select name from sqlite_master where type = 'table' and name = 'SyncJournalMarks'", {}).empty())
        return;
    CDataTable marks;
    RunBound(db, "Select Origin, Seq from SyncJournalMarks where Seq > 0", {}, {.result = &marks});
    for (int64_t row = 0; row < marks.GetRowCount(); ++row)
    {
        const std::string origin = marks.GetStringAt(row, 0);
        uint64_t last = ToSeq(marks.GetStringAt(row, 1));
        for (const auto& [first, runLast] : AppliedRuns(db, origin))
            if (first <= last + 1) last = std::max(last, runLast);
        // Written before the runs it holds go, so a stop between the two leaves every write noted.
        RunBound(db, "Replace into SyncAppliedWrites (Origin, First, Last) values (?, 1, ?)",
                 {origin, static_cast<int64_t>(last)});
        RunBound(db, "Delete from SyncAppliedWrites where Origin = ? and First > 1 and First <= ?",
                 {origin, static_cast<int64_t>(last)});
    }
    RunBound(db, "Drop table SyncJournalMarks", {});
}

bool IsWriteApplied(CDBThread& db, const SyncJournalPlace& place)
{
    if (place.origin.empty() || place.seq == 0) return false;
    const auto seq = static_cast<int64_t>(place.seq);
    return !SelectText(db, "Select 1 from SyncAppliedWrites where Origin = ? and First <= ? and Last >= ?",
                       {place.origin, seq, seq})
                .empty();
}

std::vector<SyncSeqRun> AppliedRuns(CDBThread& db, const std::string& origin)
{
    CDataTable rows;
    RunBound(db, "Select First, Last from SyncAppliedWrites where Origin = ? order by First", {origin}, {.result = &rows});
    std::vector<SyncSeqRun> runs;
    for (int64_t row = 0; row < rows.GetRowCount(); ++row)
        runs.emplace_back(ToSeq(rows.GetStringAt(row, 0)), ToSeq(rows.GetStringAt(row, 1)));
    return runs;
}

int WriteJournalMark(sqlite3* db, const SyncJournalPlace& place)
{
    return NoteRun(db, place.origin, place.seq, place.seq);
}

bool MarkDatabaseCopy(const std::string& path, const std::string& origin, uint64_t seq, const std::vector<uint64_t>& notHeld)
{
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    const SqliteConnection db(raw);
    if (opened != SQLITE_OK) return false;
    bool done = sqlite3_exec(db.get(), kCreate, nullptr, nullptr, nullptr) == SQLITE_OK &&
                sqlite3_exec(db.get(), "Begin", nullptr, nullptr, nullptr) == SQLITE_OK;
    // The runs between the writes it does not hold.
    uint64_t first = 1;
    for (const uint64_t gap : notHeld)
    {
        if (gap > seq) break;
        if (gap > first) done = done && NoteRun(db.get(), origin, first, gap - 1) == SQLITE_OK;
        first = std::max(first, gap + 1);
    }
    if (first <= seq) done = done && NoteRun(db.get(), origin, first, seq) == SQLITE_OK;
    done = done && sqlite3_exec(db.get(), "Commit", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!done) GetLogFile().Log(LOG_SYNC, "MarkDatabaseCopy() - %s: %s\n", path.c_str(), sqlite3_errmsg(db.get()));
    return done;
}
