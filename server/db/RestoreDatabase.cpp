#include "BVDB.h"
#include "DBRequests.h"
#include "DatabaseBackup.h"
#include "DataTable.h"
#include "LogFile.h"
#include "RightsOverride.h"
#include "SchemaStatements.h"
#include "StringEx.h"
#include "platform/HeaderVfs.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

namespace {

const char* const kAlias = "newdb";

struct ConnectionCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

// Reads the file's schema version, and checks a file at the current or a newer one, without changing
// the file; a missing file is not created.
int CheckUsableVersion(const std::string& fileName)
{
    RegisterHeaderVfs();
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(fileName.c_str(), &raw, SQLITE_OPEN_READONLY, kHeaderVfsName);
    std::unique_ptr<sqlite3, ConnectionCloser> db(raw);
    if (opened != SQLITE_OK) return opened;

    std::vector<int64_t> versions;
    const int rc = ReadInt64Column(raw, "SELECT Version FROM Version;", versions);
    // No Version table is no usable version; a file that is no database says so itself.
    if (rc == SQLITE_ERROR) return CBVDB::kNoUsableVersion;
    if (rc != SQLITE_OK) return rc;
    if (versions.empty() || versions.front() <= 0) return CBVDB::kNoUsableVersion;
    // A damaged file is not copied from. An older one is checked by the open that upgrades it.
    if (versions.front() < CBVDB::kSchemaVersion) return SQLITE_OK;
    std::string problem;
    const int checked = QuickCheck(raw, problem);
    if (checked != SQLITE_OK)
        GetLogFile().Log(LOG_DATABASE, "Restore refused: %s fails its check: %s\n", fileName.c_str(), problem.c_str());
    return checked;
}

// Brings the file to the current schema on a connection of its own.
int PrepareFile(const std::string& fileName)
{
    CBVDB file;
    file.SetFileName(fileName);
    const int rc = file.Open();
    file.Close();
    return rc;
}

// The page size SQLite keeps in bytes 16-17 of a database file (1 stands for 65536); 0 for a file
// without a first page.
int FilePageSize(const std::string& path)
{
    const CUniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    uint8_t bytes[2] = {};
    if (fd.Get() < 0 || pread(fd.Get(), bytes, sizeof bytes, 16) != static_cast<ssize_t>(sizeof bytes)) return 0;
    const int size = bytes[0] << 8 | bytes[1];
    return size == 1 ? 65536 : size;
}

// A page copy into a database in WAL mode needs the same page size on both sides: the copy is
// rewritten with the live file's, whatever made either.
int MatchPageSize(const std::string& path, int pageSize)
{
    if (pageSize == 0 || FilePageSize(path) == pageSize) return SQLITE_OK;
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    std::unique_ptr<sqlite3, ConnectionCloser> db(raw);
    if (opened != SQLITE_OK) return opened;
    const std::string sql = "PRAGMA journal_mode=DELETE; PRAGMA page_size=" + std::to_string(pageSize) + "; VACUUM;";
    if (const int rc = sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr); rc != SQLITE_OK) {
        GetLogFile().Log(LOG_DATABASE, "Copy %s not brought to %d-byte pages: %s\n", path.c_str(), pageSize,
                         sqlite3_errmsg(raw));
        return rc;
    }
    db.reset();
    return FilePageSize(path) == pageSize ? SQLITE_OK : SQLITE_ERROR;
}

// The master's change records in its copy are its own bookkeeping: they go before the install, so
// that the install is one commit.
int ClearChangeRecords(const std::string& path)
{
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    std::unique_ptr<sqlite3, ConnectionCloser> db(raw);
    if (opened != SQLITE_OK) return opened;
    return sqlite3_exec(raw, "delete from triggerdata", nullptr, nullptr, nullptr);
}

// The file to restore, when it is a regular file directly inside the staging folder "tmp/" beside
// the database; empty otherwise, which answers like a missing file whatever lies at the path.
std::string StagedFile(const std::string& databaseFile, const std::string& fileName)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path staging = fs::weakly_canonical(fs::absolute(databaseFile, error).parent_path() / "tmp", error);
    const fs::path given = fs::absolute(fileName, error).lexically_normal();
    if (error || !given.has_filename() || fs::weakly_canonical(given.parent_path(), error) != staging || error)
        return {};
    // Not through a link, and never a FIFO or device, which would hold the thread.
    const CUniqueFd fd(open(given.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (fd.Get() < 0 || fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
    return given.string();
}

// The server's own tables of the file, which a restore never copies.
bool IsKeptTable(const std::string& name)
{
    return name == "triggerdata" || name == "temptriggerdata" || EqualNoCase(name, "Version") ||
           name.rfind("sqlite_", 0) == 0;
}

// A name read from the file, as one identifier whatever it holds.
std::string QuoteTableName(const std::string& name)
{
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

uint64_t CBVDB::RestoreRights()
{
    RightsOverride allRights(*this, kAllRights);
    CSqlQuery namesQuery;
    namesQuery.SetSql("select name from main.sqlite_master where type = 'table'");
    CDataTable names;
    uint64_t required = kRightInstallFiles;
    namesQuery.ExecuteInto(*this, names);
    for (int64_t row = 0; row < names.GetRowCount(); ++row)
        if (!IsKeptTable(names.GetStringAt(row, 0))) required |= WriteRequirement(m_policies, names.GetStringAt(row, 0));
    return required;
}

int CBVDB::RestoreDatabase(const std::string& fileName, int64_t callerRights)
{
    // Install Files and every right that writing the replaced tables needs: a restore never
    // raises its caller's rights.
    const uint64_t required = RestoreRights();
    if ((uint64_t(callerRights) & required) != required) {
        GetLogFile().Log(LOG_DATABASE, "Restore refused: the caller lacks rights %llx\n",
                         static_cast<unsigned long long>(required & ~uint64_t(callerRights)));
        return SQLITE_AUTH;
    }
    const std::string path = StagedFile(GetFileName(), fileName);
    if (path.empty()) return SQLITE_CANTOPEN;
    if (const int rc = CheckUsableVersion(path); rc != SQLITE_OK) return rc;
    if (const int rc = PrepareFile(path); rc != SQLITE_OK) return rc;

    // The caller's rights were checked above: the copy runs as the server.
    RightsOverride rights(*this, kAllRights);
    if (const int rc = Attach(path, kAlias); rc != SQLITE_OK) return rc;
    int rc = RunPlain(*this, "Begin transaction;");
    if (rc == SQLITE_OK) {
        rc = CopyRestoredTables();
        if (rc == SQLITE_OK) rc = RunPlain(*this, "Commit transaction;");
        if (rc != SQLITE_OK) RunPlain(*this, "Rollback transaction;");
    }
    const int detached = Detach(kAlias);
    return rc != SQLITE_OK ? rc : detached;
}

int CBVDB::PrepareCopy(const std::string& databaseFile, const std::string& fileName, std::string& path)
{
    path = StagedFile(databaseFile, fileName);
    if (path.empty()) return SQLITE_CANTOPEN;
    if (const int rc = CheckUsableVersion(path); rc != SQLITE_OK) return rc;
    if (const int rc = PrepareFile(path); rc != SQLITE_OK) return rc;
    if (const int rc = ClearChangeRecords(path); rc != SQLITE_OK) return rc;
    return MatchPageSize(path, FilePageSize(databaseFile));
}

int CBVDB::InstallCopy(DBInstallCopyRequest& request)
{
    const uint64_t required = RestoreRights();
    if ((uint64_t(request.rightsMask) & required) != required) return SQLITE_AUTH;
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(request.path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    std::unique_ptr<sqlite3, ConnectionCloser> source(raw);
    if (opened != SQLITE_OK) return opened;
    // Kept before the first page changes; a copy that cannot be kept does not stop the install.
    if (!request.keepAs.empty()) request.keptResult = CopyDatabasePages(GetHandle(), request.keepAs);

    // One write transaction: readers beside this connection see the old pages until it commits.
    sqlite3_backup* backup = sqlite3_backup_init(GetHandle(), "main", source.get(), "main");
    if (!backup) return sqlite3_errcode(GetHandle());
    const int stepRc = sqlite3_backup_step(backup, -1);
    const int finishRc = sqlite3_backup_finish(backup);
    if (stepRc != SQLITE_DONE) return stepRc;
    if (finishRc != SQLITE_OK) return finishRc;
    RightsOverride rights(*this, kAllRights);
    // A table the old database lacked gets its guard.
    if (const int rc = GuardDeletes(GetHandle(), m_deleteRights); rc != SQLITE_OK) return rc;
    m_followsReplaceDeletes = true;
    GuardReplaces();
    // The connection's own change records of the replaced database (the copy's went before).
    if (const int rc = RunPlain(*this, "delete from temptriggerdata"); rc != SQLITE_OK) return rc;
    // The whole file went through the log: it goes back to nothing rather than stay that large.
    // Readers still on the old pages make this give way; the log's size limit then trims it later.
    sqlite3_wal_checkpoint_v2(GetHandle(), "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    return SQLITE_OK;
}

int CBVDB::CopyRestoredTables()
{
    CSqlQuery namesQuery;
    namesQuery.SetSql(std::string("select name from ") + kAlias + ".sqlite_master where type = 'table'");
    CDataTable names;
    if (const int rc = namesQuery.ExecuteInto(*this, names); rc != SQLITE_OK) return rc;

    for (int64_t row = 0; row < names.GetRowCount(); ++row) {
        const std::string name = names.GetStringAt(row, 0);
        // The file was checked to be usable: its version row stays the server's.
        if (IsKeptTable(name)) continue;
        // A table this database does not store keeps nothing of the file; runtime tables are not
        // touched.
        if (!SchemaHasTable(GetHandle(), "main", name)) continue;
        if (const int rc = RunPlain(*this, "delete from main." + QuoteTableName(name)); rc != SQLITE_OK) return rc;
        if (const int rc = CopyTableData(kAlias, name, "main", name); rc != SQLITE_OK) return rc;
    }
    // The change records are the server's own bookkeeping.
    if (const int rc = RunPlain(*this, "delete from triggerdata"); rc != SQLITE_OK) return rc;
    return RunPlain(*this, "delete from temptriggerdata");
}
