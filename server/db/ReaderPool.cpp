#include "ReaderPool.h"

#include "BVDB.h"
#include "BrevaneQuery.h"
#include "ReaderStatements.h"
#include "StringEx.h"
#include "TablePolicy.h"

#include <algorithm>
#include <initializer_list>

namespace {

// The thread holds a reader: a request it makes meanwhile (from inside a statement) goes to the
// writer rather than waiting for a second reader.
thread_local bool t_holdsReader = false;

// What only the writer's connection can answer: its transactions, settings and attached files,
// what it changed last, and scripts, whose database commands run as requests of their own.
bool NeedsWriter(int action, const char* function)
{
    switch (action) {
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
    case SQLITE_PRAGMA:
    case SQLITE_ATTACH:
    case SQLITE_DETACH: return true;
    case SQLITE_FUNCTION: {
        if (!function) return false;
        for (const char* name : {"last_insert_rowid", "changes", "total_changes", "tclscript"})
            if (EqualNoCase(function, name)) return true;
        return false;
    }
    default: return false;
    }
}

int ReadMode(void* out, int columns, char** values, char**)
{
    if (columns > 0 && values[0]) *static_cast<std::string*>(out) = values[0];
    return 0;
}

}  // namespace

bool ReadCaller::LowRight() const { return fromCaller && (rightsMask & kRightAdminister) == 0; }

struct CReaderPool::Reader
{
    std::unique_ptr<CBVDB> conn;
    // Declared after the connection: they are finalised before it closes.
    CReaderStatements statements;
    bool busy = false;
    // Held by a low-right caller.
    bool lowRight = false;
    // Set by the authorizer while a statement is prepared.
    bool needsWriter = false;
};

CReaderPool::CReaderPool() = default;

CReaderPool::~CReaderPool() { Close(); }

bool CReaderPool::Start(CBVDB& writer, Factory factory)
{
    Close();
    sqlite3* handle = writer.GetHandle();
    if (!handle) return false;
    std::string mode;
    sqlite3_exec(handle, "PRAGMA journal_mode=WAL", &ReadMode, &mode, nullptr);
    if (!EqualNoCase(mode, "wal")) return false;
    // A large transaction (a copy installed whole) or readers holding the checkpoint back leave the
    // log large: cut back to this once a checkpoint empties it.
    sqlite3_exec(handle, ("PRAGMA journal_size_limit=" + std::to_string(kWalSizeLimit)).c_str(), nullptr, nullptr, nullptr);
    std::lock_guard lock(m_mutex);
    m_factory = std::move(factory);
    m_fileName = writer.GetFileName();
    m_writerTexts.clear();
    m_open = true;
    // The first read finds a reader ready.
    AddReader();
    return true;
}

void CReaderPool::Close()
{
    std::unique_lock lock(m_mutex);
    m_open = false;
    m_given.notify_all();
    for (const auto& reader : m_readers)
        if (reader->busy) sqlite3_interrupt(reader->conn->GetHandle());
    m_given.wait(lock, [this] {
        return std::none_of(m_readers.begin(), m_readers.end(), [](const auto& reader) { return reader->busy; });
    });
    for (const auto& reader : m_readers) {
        reader->statements.Clear();
        reader->conn->Close();
    }
    m_readers.clear();
}

CReaderPool::Reader* CReaderPool::Acquire(bool lowRight)
{
    std::unique_lock lock(m_mutex);
    const auto take = [&](Reader* reader) {
        if (!reader) return reader;
        reader->busy = true;
        reader->lowRight = lowRight;
        if (lowRight) ++m_lowRightHeld;
        return reader;
    };
    for (;;) {
        if (!m_open) return nullptr;
        if (!lowRight || m_lowRightHeld < kMaxLowRightReaders) {
            for (const auto& reader : m_readers)
                if (!reader->busy) return take(reader.get());
            if (m_readers.size() < kMaxReaders) return take(AddReader());
        }
        m_given.wait(lock);
    }
}

CReaderPool::Reader* CReaderPool::AddReader()
{
    auto reader = std::make_unique<Reader>();
    reader->conn = m_factory();
    reader->conn->SetFileName(m_fileName);
    if (reader->conn->OpenReader() != SQLITE_OK) return nullptr;
    sqlite3_set_authorizer(reader->conn->GetHandle(), &CReaderPool::Observe, reader.get());
    m_readers.push_back(std::move(reader));
    return m_readers.back().get();
}

void CReaderPool::GiveBack(Reader& reader)
{
    CBVDB& conn = *reader.conn;
    conn.SetUserName("");
    conn.SetRightsMask(0);
    conn.SetReplicable(false);
    conn.SetDeadline({});
    conn.SetServesCaller(false);
    std::lock_guard lock(m_mutex);
    reader.busy = false;
    if (reader.lowRight) --m_lowRightHeld;
    reader.lowRight = false;
    // One reader freed serves one waiter: waking every waiting boot for it costs more than the reads.
    // A closing pool waits for all of them, and while low-right callers hold all they may, the one
    // woken might be such a caller, who may not take it: then everyone is woken.
    if (m_open && m_lowRightHeld < kMaxLowRightReaders) m_given.notify_one();
    else m_given.notify_all();
}

void CReaderPool::RememberWriterText(const std::string& sql)
{
    std::lock_guard lock(m_mutex);
    if (m_writerTexts.size() < kMaxWriterTexts) m_writerTexts.insert(std::hash<std::string>{}(sql));
}

bool CReaderPool::MayRead(const std::string& sql)
{
    if (m_writerInTransaction.load() || t_holdsReader) return false;
    std::lock_guard lock(m_mutex);
    return m_open && m_writerTexts.count(std::hash<std::string>{}(sql)) == 0;
}

int CReaderPool::Observe(void* self, int action, const char* arg1, const char* arg2, const char* database,
                         const char* trigger)
{
    auto& reader = *static_cast<Reader*>(self);
    if (NeedsWriter(action, arg2)) reader.needsWriter = true;
    return CBVDB::Authorize(reader.conn.get(), action, arg1, arg2, database, trigger);
}

CReaderPool::Classified CReaderPool::Classify(Reader& reader, const std::string& sql)
{
    Classified classified;
    sqlite3* handle = reader.conn->GetHandle();
    for (const char* at = sql.c_str(); *at;) {
        sqlite3_stmt* prepared = nullptr;
        const char* rest = nullptr;
        reader.needsWriter = false;
        reader.conn->SetPreparing(at);
        const int rc = sqlite3_prepare_v2(handle, at, -1, &prepared, &rest);
        reader.conn->SetPreparing({});
        Statement statement(prepared, &sqlite3_finalize);
        const bool reads = !reader.needsWriter && (!statement || sqlite3_stmt_readonly(statement.get()));
        if (rc != SQLITE_OK || !reads) {
            classified.rc = SQLITE_READONLY;
            if (rc != SQLITE_OK) {
                classified.error = sqlite3_errmsg(handle);
                classified.rc = reader.conn->ExplainFailure(rc, true, classified.error);
            }
            return classified;
        }
        // The first statement runs as prepared here: the run does not prepare it again.
        if (at == sql.c_str()) {
            classified.first = std::move(statement);
            classified.firstBytes = rest ? size_t(rest - at) : sql.size();
        }
        if (!rest || rest == at) break;
        at = rest;
    }
    return classified;
}

std::optional<int> CReaderPool::TryRead(CBrevaneQuery& query, CDataTable* result, const ReadCaller& caller,
                                        const std::function<void()>& releaseWriterStatement)
{
    const std::string& sql = query.GetSql();
    if (query.IsResuming() || !MayRead(sql)) return std::nullopt;
    if (query.HoldsStatement()) releaseWriterStatement();
    Reader* reader = Acquire(caller.LowRight());
    if (!reader) return std::nullopt;
    struct Lease
    {
        CReaderPool& pool;
        Reader& reader;
        Lease(CReaderPool& p, Reader& r) : pool(p), reader(r) { t_holdsReader = true; }
        ~Lease()
        {
            t_holdsReader = false;
            pool.GiveBack(reader);
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
    } lease(*this, *reader);

    CBVDB& conn = *reader->conn;
    conn.SetUserName(caller.userName);
    conn.SetRightsMask(caller.rightsMask);
    conn.ApplyLimits();
    if (caller.fromCaller) conn.SetMaxResultBytes(conn.GetCallerMaxResultBytes());
    conn.SetDeadline(caller.deadline);
    conn.SetServesCaller(caller.fromCaller);
    // The authorizer clears the mark for every statement of the text that touches a table that is
    // not replicated.
    conn.SetReplicable(true);
    bool keepable = false;
    if (const CReaderStatements::Kept kept = reader->statements.Take(sql, caller.rightsMask); kept.statement) {
        conn.SetReplicable(kept.replicable);
        query.AdoptStatement(kept.statement, sql);
        keepable = true;
    } else {
        Classified classified = Classify(*reader, sql);
        // A text past the caller's bounds, or one whose time ran out while it was prepared, would
        // fare no better on the writer.
        if (classified.rc == SQLITE_TOOBIG || classified.rc == SQLITE_INTERRUPT) {
            query.SetErrorText(classified.error);
            return classified.rc;
        }
        if (classified.rc != SQLITE_OK) {
            // A refusal depends on the caller's rights, not on the text.
            if (classified.rc != SQLITE_AUTH) RememberWriterText(sql);
            return std::nullopt;
        }
        // A text of one statement is kept for the next read of it.
        keepable = classified.first && classified.firstBytes == sql.size();
        if (classified.first)
            query.AdoptStatement(classified.first.release(), std::string_view(sql).substr(0, classified.firstBytes));
    }
    // Nobody waits for this connection between slices: the fetch runs to its end.
    const uint32_t slice = query.GetTimeSlice();
    query.SetTimeSlice(0);
    reader->needsWriter = false;
    int rc;
    do {
        rc = query.CSqlQuery::Execute(conn, result);
    } while (rc == SQLITE_BUSY);
    query.SetTimeSlice(slice);
    query.Replicable = conn.IsReplicable();
    // A schema change made SQLite prepare a statement again while it ran, and it now needs the
    // writer: the writer runs the text as it would have from the start.
    if (reader->needsWriter) {
        query.Finalize();
        return std::nullopt;
    }
    if (keepable && rc == SQLITE_OK)
        reader->statements.Keep(sql, caller.rightsMask, {query.ReleaseStatement(), query.Replicable});
    // The statement belongs to this reader: none is kept for the writer to stumble on.
    query.Finalize();
    return rc;
}
