#include "PreparationTrials.h"

#include "BVDB.h"
#include "ServerStop.h"
#include "WriterTurns.h"

#include <condition_variable>
#include <thread>

namespace {

// Connections kept between trials: more trials at once open their own.
constexpr size_t kKeptConnections = 4;
// How often a caller waiting for its trial looks at the server's stop, which is not announced.
constexpr auto kStopLook = std::chrono::milliseconds(50);

// Shared by the caller and the trial's thread: a caller gone at the stop leaves it to the thread.
struct Trial
{
    std::unique_ptr<CBVDB> conn;
    std::vector<std::string> texts;
    int64_t rightsMask = 0;
    RequestDeadline deadline{};

    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    int interrupted = SQLITE_OK;
    std::chrono::steady_clock::duration spent{};
};

void Prepare(Trial& trial)
{
    CBVDB& conn = *trial.conn;
    // The caller's bounds of text, program and memory hold on this thread as on the writer, with
    // the settings of now.
    conn.ApplyLimits();
    conn.SetRightsMask(trial.rightsMask);
    conn.SetDeadline(trial.deadline);
    conn.SetServesCaller(true);
    int interrupted = SQLITE_OK;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& text : trial.texts) {
        for (const char* at = text.c_str(); *at;) {
            sqlite3_stmt* statement = nullptr;
            const char* rest = nullptr;
            conn.WatchPreparation(true);
            const int rc = sqlite3_prepare_v2(conn.GetHandle(), at, -1, &statement, &rest);
            conn.WatchPreparation(false);
            sqlite3_finalize(statement);
            if (rc == SQLITE_INTERRUPT) interrupted = rc;
            // Past a statement that does not prepare the writer stops too.
            if (rc != SQLITE_OK || !rest || rest == at) break;
            at = rest;
        }
        if (interrupted != SQLITE_OK) break;
    }
    const auto spent = std::chrono::steady_clock::now() - start;
    conn.SetServesCaller(false);
    conn.SetDeadline({});
    conn.SetRightsMask(0);
    std::lock_guard lock(trial.mutex);
    trial.spent = spent;
    trial.interrupted = interrupted;
    trial.done = true;
    trial.ended.notify_all();
}

}  // namespace

CPreparationTrials::~CPreparationTrials() { Close(); }

void CPreparationTrials::Start(const std::string& fileName, Factory factory)
{
    Close();
    std::lock_guard lock(m_mutex);
    m_fileName = fileName;
    m_factory = std::move(factory);
    m_open = true;
    // The first trial finds a connection ready: opening one takes longer than a caller's script
    // may run.
    if (std::unique_ptr<CBVDB> conn = Open()) m_kept.push_back(std::move(conn));
}

void CPreparationTrials::Close()
{
    std::vector<std::unique_ptr<CBVDB>> kept;
    {
        std::lock_guard lock(m_mutex);
        m_open = false;
        kept.swap(m_kept);
    }
    for (const auto& conn : kept) conn->Close();
}

std::unique_ptr<CBVDB> CPreparationTrials::Take()
{
    std::lock_guard lock(m_mutex);
    if (!m_open) return nullptr;
    if (!m_kept.empty()) {
        std::unique_ptr<CBVDB> conn = std::move(m_kept.back());
        m_kept.pop_back();
        return conn;
    }
    return Open();
}

std::unique_ptr<CBVDB> CPreparationTrials::Open()
{
    std::unique_ptr<CBVDB> conn = m_factory();
    conn->SetFileName(m_fileName);
    if (conn->OpenReader(true) != SQLITE_OK) return nullptr;
    return conn;
}

void CPreparationTrials::GiveBack(std::unique_ptr<CBVDB> conn)
{
    std::unique_lock lock(m_mutex);
    if (m_open && m_kept.size() < kKeptConnections) {
        m_kept.push_back(std::move(conn));
        return;
    }
    lock.unlock();
    conn->Close();
}

int CPreparationTrials::Run(std::vector<std::string> texts, int64_t rightsMask, RequestDeadline deadline,
                            std::string& error)
{
    auto trial = std::make_shared<Trial>();
    trial->conn = Take();
    // Without a connection the writer's own bounds are all there is.
    if (!trial->conn) return SQLITE_OK;
    trial->texts = std::move(texts);
    trial->rightsMask = rightsMask;
    trial->deadline = deadline;
    // Detached: the server's stop does not wait for a program SQLite will not stop generating. The
    // thread owns what it uses.
    std::thread([trial] { Prepare(*trial); }).detach();
    std::unique_lock lock(trial->mutex);
    while (!trial->done) {
        if (ServerStopFlag().load()) return SQLITE_INTERRUPT;
        trial->ended.wait_for(lock, kStopLook);
    }
    lock.unlock();
    GiveBack(std::move(trial->conn));
    if (trial->interrupted != SQLITE_OK) {
        error = "interrupted";
        return trial->interrupted;
    }
    if (trial->spent <= std::chrono::seconds(CWriterTurns::kTurnSeconds)) return SQLITE_OK;
    error = "the statement takes longer than " + std::to_string(CWriterTurns::kTurnSeconds) +
            " seconds to prepare, the longest a caller without the administer right may hold the writer";
    return SQLITE_TOOBIG;
}
