#pragma once
// Read connections beside a database thread's one writer. The file runs in WAL mode, so a reader
// sees the last committed state and neither waits for the writer nor makes it wait. A caller's
// statement that only reads runs on a free reader on the caller's own thread, under the caller's
// user, rights, deadline and result limit; everything else stays with the writer. A reader keeps
// the statements of the one-statement texts it ran prepared for the next read of the same text
// under the same rights.
#include "DBRequests.h"

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

class CBVDB;
class CBrevaneQuery;
class CDataTable;

// On whose behalf a read runs.
struct ReadCaller
{
    const std::string& userName;
    int64_t rightsMask;
    RequestDeadline deadline;
    // A console caller: the result is bounded by "SqlMaxResultBytes".
    bool fromCaller;

    // A console caller without the administer right.
    bool LowRight() const;
};

class CReaderPool
{
public:
    static constexpr size_t kMaxReaders = 8;
    // Readers console callers without the administer right may hold at once: the rest stay free
    // for everyone else, so that an administrator's or the server's read never waits behind theirs.
    static constexpr size_t kMaxLowRightReaders = kMaxReaders - 1;
    // Bytes the write-ahead log keeps once a checkpoint has emptied it.
    static constexpr int64_t kWalSizeLimit = 16 << 20;
    // Texts known to need the writer, remembered by hash; past this many no more are remembered.
    static constexpr size_t kMaxWriterTexts = 4096;
    // A new, unopened connection of the writer's kind.
    using Factory = std::function<std::unique_ptr<CBVDB>()>;

    CReaderPool();
    ~CReaderPool();
    CReaderPool(const CReaderPool&) = delete;
    CReaderPool& operator=(const CReaderPool&) = delete;

    // On the writer's thread, once it has opened and set up the file: puts the file in WAL mode.
    // Without WAL no reader serves.
    bool Start(CBVDB& writer, Factory factory);
    // Interrupts the running reads, waits until they are given back and closes every reader.
    void Close();

    // Set by the writer's thread after each request: while the writer holds a transaction open,
    // reads see its uncommitted state there, as they always have.
    void SetWriterInTransaction(bool open) { m_writerInTransaction.store(open); }

    // Runs the query on a reader when every statement of its text only reads; nullopt when the
    // writer must run it. releaseWriterStatement gives up a statement the query kept from an
    // earlier run on the writer, before the query runs here.
    std::optional<int> TryRead(CBrevaneQuery& query, CDataTable* result, const ReadCaller& caller,
                               const std::function<void()>& releaseWriterStatement);
    // Whether TryRead may take the text, short of preparing it: readers serve, the writer holds no
    // transaction, and the text is not known to need the writer.
    bool MayRead(const std::string& sql);

private:
    struct Reader;

    // A free reader, opened when needed; null once closed or when none can be opened. A low-right
    // caller waits while kMaxLowRightReaders are held by such callers.
    Reader* Acquire(bool lowRight);
    // Opens one more reader; under the mutex.
    Reader* AddReader();
    void GiveBack(Reader& reader);
    void RememberWriterText(const std::string& sql);
    using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;
    struct Classified
    {
        // SQLITE_OK when every statement only reads; another code when the text needs the writer.
        int rc = SQLITE_OK;
        // Why a statement did not prepare.
        std::string error;
        // The text's first statement, prepared, and the bytes of the text it takes.
        Statement first{nullptr, &sqlite3_finalize};
        size_t firstBytes = 0;
    };
    static Classified Classify(Reader& reader, const std::string& sql);
    static int Observe(void* reader, int action, const char* arg1, const char* arg2, const char* database,
                       const char* trigger);

    std::atomic<bool> m_writerInTransaction{false};
    std::mutex m_mutex;
    std::condition_variable m_given;
    bool m_open = false;
    Factory m_factory;
    std::string m_fileName;
    std::vector<std::unique_ptr<Reader>> m_readers;
    size_t m_lowRightHeld = 0;
    // A hash shared by a text that reads costs that text only the writer's turn.
    std::unordered_set<size_t> m_writerTexts;
};
