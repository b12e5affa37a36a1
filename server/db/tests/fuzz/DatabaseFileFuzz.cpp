// Database files from outside (a slave's first copy of its master, a file a caller restores) are
// opened, checked and upgraded where they land. The first byte picks the path, the rest is the file:
// 0 opens it as the configuration database, 1 as the history database, 2 restores the open
// configuration database from it, 3 installs it over the open one as a partner's copy (the old one
// kept first). An open that refuses the file leaves its bytes as they were; an open that wrote to it
// leaves a sound file at the current schema; a restore or an install, taken or refused, leaves a
// sound configuration database at the current schema.
// Slow by nature: every input is a whole open (the runtime tables, SQL functions and script
// interpreter are made anew by each, and a restore opens the file twice), so the target runs some
// tens of inputs a second; the live database is opened once.
#include "BVDB.h"
#include "BVDBTestSupport.h"
#include "BVHistDB.h"
#include "DBRequests.h"
#include "FuzzCheck.h"
#include "SchemaStatements.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace {

bool IsSound(CBVDB& db)
{
    std::string problem;
    return db.ReadVersion() == CBVDB::kSchemaVersion && QuickCheck(db.GetHandle(), problem) == SQLITE_OK;
}

// The live configuration database that restores replace, opened once.
struct Install
{
    Install()
    {
        std::filesystem::create_directory(folder.File("tmp"));
        live.SetFileName(folder.File("Corviskline.db"));
        if (live.Open() != 0) FuzzFailed("the live database opens", __FILE__, __LINE__);
    }
    CScratchDir folder;
    CBVDB live;
    // Where uploads and a slave's copy land.
    const std::string staged = folder.File("tmp/received.db");
};

Install* g_install = nullptr;

void Open(std::unique_ptr<CBVDB> db, const std::string& file)
{
    const std::string& path = g_install->staged;
    WriteBytes(path, file);
    db->SetFileName(path);
    const int rc = db->Open();
    const std::string after = ReadBytes(path);
    if (rc != 0 && rc != CBVDB::kNewerSchema) {
        FUZZ_CHECK(db->GetHandle() == nullptr);
        FUZZ_CHECK(after == file);
    } else if (after != file) {
        FUZZ_CHECK(IsSound(*db));
    }
    db->Close();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static Install install;
    g_install = &install;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const uint8_t path = data[0] % 4;
    const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (path == 0) Open(std::make_unique<CBVDB>(), file);
    if (path == 1) Open(std::make_unique<CBVHistDB>(), file);
    if (path == 2) {
        WriteBytes(g_install->staged, file);
        g_install->live.RestoreDatabase(g_install->staged, kAllRights);
        FUZZ_CHECK(IsSound(g_install->live));
    }
    if (path == 3) {
        WriteBytes(g_install->staged, file);
        std::string prepared;
        if (CBVDB::PrepareCopy(g_install->live.GetFileName(), g_install->staged, prepared) == 0) {
            DBInstallCopyRequest request{prepared, kAllRights, g_install->folder.File("kept.db")};
            g_install->live.InstallCopy(request);
            std::filesystem::remove(request.keepAs);
        }
        FUZZ_CHECK(IsSound(g_install->live));
    }
    std::filesystem::remove(g_install->staged);
    return 0;
}
