#include "BVDB.h"
#include "DataTable.h"
#include "RightsOverride.h"
#include "SchemaStatements.h"
#include "platform/HeaderVfs.h"

#include <memory>

namespace {

const char* const kAlias = "newdb";

struct ConnectionCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

// Reads the file's schema version without changing the file; a missing file is not created.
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
    return !versions.empty() && versions.front() > 0 ? SQLITE_OK : CBVDB::kNoUsableVersion;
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

int CBVDB::RestoreDatabase(const std::string& fileName, int64_t callerRights)
{
    if (const int rc = CheckUsableVersion(fileName); rc != SQLITE_OK) return rc;
    if (const int rc = PrepareFile(fileName); rc != SQLITE_OK) return rc;

    RightsOverride rights(*this, callerRights);
    if (const int rc = Attach(fileName, kAlias); rc != SQLITE_OK) return rc;
    int rc = RunPlain(*this, "Begin transaction;");
    if (rc == SQLITE_OK) {
        rc = CopyRestoredTables();
        if (rc == SQLITE_OK) rc = RunPlain(*this, "Commit transaction;");
        if (rc != SQLITE_OK) RunPlain(*this, "Rollback transaction;");
    }
    const int detached = Detach(kAlias);
    return rc != SQLITE_OK ? rc : detached;
}

int CBVDB::CopyRestoredTables()
{
    CSqlQuery namesQuery;
    namesQuery.SetSql(std::string("select name from ") + kAlias + ".sqlite_master where type = 'table'");
    CDataTable names;
    if (const int rc = namesQuery.ExecuteInto(*this, names); rc != SQLITE_OK) return rc;

    for (int64_t row = 0; row < names.GetRowCount(); ++row) {
        const std::string name = names.GetStringAt(row, 0);
        if (name == "triggerdata" || name == "temptriggerdata" || name.rfind("sqlite_", 0) == 0) continue;
        // A table this database does not store keeps nothing of the file; runtime tables are not
        // touched.
        if (!SchemaHasTable(GetHandle(), "main", name)) continue;
        if (const int rc = RunPlain(*this, "delete from main." + QuoteTableName(name)); rc != SQLITE_OK) return rc;
        if (const int rc = CopyTableData(kAlias, name, "main", name); rc != SQLITE_OK) return rc;
    }
    // The change records are the server's own bookkeeping, cleared whoever asked.
    RightsOverride allRights(*this, kAllRights);
    if (const int rc = RunPlain(*this, "delete from triggerdata"); rc != SQLITE_OK) return rc;
    return RunPlain(*this, "delete from temptriggerdata");
}
