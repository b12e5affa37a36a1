#include "DatabaseBackup.h"

#include "DBThread.h"
#include "platform/HeaderVfs.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

namespace {

struct ConnectionCloser
{
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

// Removes the temporary file unless it was renamed into place.
class TempFile
{
public:
    explicit TempFile(const std::string& target) : m_path(target + ".XXXXXX")
    {
        m_fd.Reset(mkstemp(m_path.data()));
        if (m_fd.Get() < 0) m_path.clear();
    }
    ~TempFile()
    {
        if (!m_path.empty()) unlink(m_path.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    bool IsValid() const { return m_fd.Get() >= 0; }
    const std::string& Path() const { return m_path; }
    int Fd() const { return m_fd.Get(); }
    void Kept() { m_path.clear(); }

private:
    std::string m_path;
    CUniqueFd m_fd;
};

bool PassesIntegrityCheck(sqlite3* db)
{
    bool ok = false;
    const auto firstRow = [](void* result, int columns, char** values, char**) {
        auto* good = static_cast<bool*>(result);
        *good = columns > 0 && values[0] && strcasecmp(values[0], "ok") == 0;
        return 1;  // the first row decides
    };
    sqlite3_exec(db, "pragma integrity_check", firstRow, &ok, nullptr);
    return ok;
}

// Copies slice after slice; a source locked by another connection is tried again shortly.
int CopySlices(CDBThread& thread, DBBackupRequest& request)
{
    for (;;) {
        const int rc = thread.BackupSlice(request);
        if (rc == SQLITE_OK) continue;
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
}

// The copied page 1 carries the live file's WAL mark: a backup is a file with a rollback journal,
// whole without any file beside it.
bool UsesRollbackJournal(sqlite3* db)
{
    std::string mode;
    const auto firstValue = [](void* out, int columns, char** values, char**) {
        if (columns > 0 && values[0]) *static_cast<std::string*>(out) = values[0];
        return 0;
    };
    sqlite3_exec(db, "pragma journal_mode=DELETE", firstValue, &mode, nullptr);
    return strcasecmp(mode.c_str(), "delete") == 0;
}

void SyncFolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const CUniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0) fsync(dir.Get());
}

// The copy goes into a file nobody else sees until it is whole: neither a journal nor a sync per
// step, only the one sync before it is placed.
Connection OpenScratch(const std::string& path, int& rc)
{
    sqlite3* raw = nullptr;
    rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    Connection db(raw);
    if (rc == SQLITE_OK) rc = sqlite3_exec(raw, "pragma journal_mode=OFF; pragma synchronous=OFF", nullptr, nullptr, nullptr);
    return db;
}

// The finished copy made a file of its own, synced (when kept) and renamed into place, mode 0600.
int PlaceCopy(TempFile& temp, Connection destination, const std::string& target, bool sync = true)
{
    const bool rollback = UsesRollbackJournal(destination.get());
    destination.reset();
    if (!rollback) return SQLITE_IOERR;
    if (fchmod(temp.Fd(), S_IRUSR | S_IWUSR) != 0 || (sync && fsync(temp.Fd()) != 0)) return SQLITE_IOERR;
    if (rename(temp.Path().c_str(), target.c_str()) != 0) return SQLITE_IOERR;
    temp.Kept();
    if (sync) SyncFolderOf(target);
    return SQLITE_OK;
}

}  // namespace

int BackupDatabase(CDBThread& thread, const std::string& target, const std::function<void()>* onCopied, BackupUse use)
{
    RegisterHeaderVfs();
    TempFile temp(target);
    if (!temp.IsValid()) return SQLITE_CANTOPEN;

    int openRc = SQLITE_OK;
    Connection destination = OpenScratch(temp.Path(), openRc);
    if (openRc != SQLITE_OK) return openRc;

    DBBackupRequest request;
    request.destination = destination.get();
    request.pages = kBackupSlicePages;
    request.onCopied = onCopied;
    int rc = CopySlices(thread, request);
    request.finish = true;
    const int finishRc = thread.BackupSlice(request);
    // A thread that no longer answers leaves the backup to be finished here.
    if (request.backup) sqlite3_backup_finish(request.backup);
    if (rc == SQLITE_OK) rc = finishRc;
    if (rc == SQLITE_OK && use == BackupUse::Kept && !PassesIntegrityCheck(destination.get())) rc = SQLITE_CORRUPT;
    if (rc != SQLITE_OK) return rc;
    return PlaceCopy(temp, std::move(destination), target, use == BackupUse::Kept);
}

namespace {

// The file copied as it lies on disk by the kernel, which shares its blocks where the file system
// can: whole by itself once a checkpoint has written every frame of its write-ahead log back, and
// nothing else writes it while its one writer does this. False (nothing placed) when some frame
// stays in the log (a reader still on older pages; the checkpoint does not wait for it), or the file
// cannot be copied so: the caller copies page by page.
bool CopyCheckpointedFile(sqlite3* source, const std::string& target, int& rc)
{
    int logFrames = -1;
    int written = -1;
    if (sqlite3_wal_checkpoint_v2(source, "main", SQLITE_CHECKPOINT_PASSIVE, &logFrames, &written) != SQLITE_OK ||
        logFrames < 0 || written != logFrames)
        return false;
    const char* path = sqlite3_db_filename(source, "main");
    const CUniqueFd live(path ? open(path, O_RDONLY | O_CLOEXEC) : -1);
    struct stat status {};
    if (live.Get() < 0 || fstat(live.Get(), &status) != 0) return false;
    TempFile temp(target);
    if (!temp.IsValid()) return false;
    for (off_t left = status.st_size; left > 0;) {
        const ssize_t copied = copy_file_range(live.Get(), nullptr, temp.Fd(), nullptr, static_cast<size_t>(left), 0);
        if (copied < 0 && errno == EINTR) continue;
        if (copied <= 0) return false;
        left -= copied;
    }
    sqlite3* raw = nullptr;
    rc = sqlite3_open_v2(temp.Path().c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    Connection copy(raw);
    if (rc != SQLITE_OK) return false;
    rc = PlaceCopy(temp, std::move(copy), target);
    return true;
}

}  // namespace

int CopyDatabasePages(sqlite3* source, const std::string& target)
{
    if (int rc = SQLITE_OK; CopyCheckpointedFile(source, target, rc)) return rc;
    TempFile temp(target);
    if (!temp.IsValid()) return SQLITE_CANTOPEN;
    int openRc = SQLITE_OK;
    Connection destination = OpenScratch(temp.Path(), openRc);
    if (openRc != SQLITE_OK) return openRc;
    sqlite3_backup* backup = sqlite3_backup_init(destination.get(), "main", source, "main");
    if (!backup) return sqlite3_errcode(destination.get());
    const int stepRc = sqlite3_backup_step(backup, -1);
    const int finishRc = sqlite3_backup_finish(backup);
    if (stepRc != SQLITE_DONE) return stepRc;
    if (finishRc != SQLITE_OK) return finishRc;
    return PlaceCopy(temp, std::move(destination), target);
}
