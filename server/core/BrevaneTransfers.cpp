// The server object's file transfers: uploads into the staging folder and downloads from the
// install folder, block by block, through the server's transfer slots. Each slot belongs to the
// session of the caller that opened it.
#include "Brevane.h"

#include "CallerContext.h"
#include "DatabaseSnapshot.h"
#include "InstallName.h"
#include "LogFile.h"
#include "ProcedureRights.h"
#include "ServerFiles.h"
#include "StringEx.h"

namespace {

// The live databases, served only as snapshots: index 1 is the history database.
const char* const kLiveDatabases[] = {"Corviskline.db", "CKHistory.db"};

// Compares without regard to letter case and returns the position in kLiveDatabases, which the
// caller also uses to choose the database: 0 for the configuration, 1 for the history. Any other
// name gives -1 and takes the ordinary download path.
int LiveDatabaseIndex(const std::string& installName)
{
    for (int i = 0; i < 2; ++i)
        if (EqualNoCase(installName, kLiveDatabases[i])) return i;
    return -1;
}

bool IsUnderReports(const std::string& installName)
{
    // A name without a normalized form counts as outside the folder. The slash belongs to the
    // prefix, so a normalized "Reports/a.txt" matches and "Reports2/a.txt" does not.
    const std::optional<std::string> relative = NormalizeInstallName(installName);
    return relative && relative->rfind("Reports/", 0) == 0;
}

// Session and account of the caller; none for a caller inside the server.
FileTransferOwner OwnerOfCall()
{
    FileTransferOwner owner;
    if (const CCallerIdentity* caller = GetCurrentCaller()) {
        owner.account = uint32_t(caller->uid);
        // A caller without a session still hands on its account; session and life then keep their
        // defaults.
        if (caller->session) {
            owner.session = caller->session->Id();
            owner.life = caller->session;
        }
    }
    return owner;
}

}  // namespace

HRESULT CBrevane::upload_init(std::string& filename, uint32_t size, uint32_t& lastblock, int32_t& id)
{
    if (!IsServing()) return BREVANE_E_NOTREADY;
    // Refused here, a call neither waits for m_lock nor reaches a transfer slot.
    if (!MayConnect() || !HasCallerPermission(kRightInstallFiles)) return BREVANE_S_ACCESSDENIED;
    try {
        std::lock_guard guard(m_lock);
        m_backend->Files().UploadInit(filename, size, lastblock, id, OwnerOfCall());
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT CBrevane::upload(int32_t id, uint32_t blocknum, const std::string& data, uint8_t& status)
{
    if (!IsServing()) return BREVANE_E_NOTREADY;
    if (!MayConnect() || !HasCallerPermission(kRightInstallFiles)) return BREVANE_S_ACCESSDENIED;
    try {
        std::lock_guard guard(m_lock);
        uint32_t result = 0;
        m_backend->Files().UploadBlock(id, blocknum, uint32_t(data.size()),
                                       reinterpret_cast<const uint8_t*>(data.data()), result, OwnerOfCall());
        // The status is narrowed to one byte, so only values up to 255 arrive unchanged. When the
        // block throws, status is left as the caller passed it.
        status = uint8_t(result);
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// Serves both download calls. A live database goes out as a snapshot, to administrators only; any
// other name goes to DownloadInit, after a wish to delete the file has been checked against the
// caller's rights.
HRESULT CBrevane::StartDownload(std::string& filename, uint32_t& size, uint32_t& lastblock, int32_t& id,
                                bool deleteafter)
{
    if (!IsServing()) return BREVANE_E_NOTREADY;
    std::string userName;
    if (!MayConnect() || !HasCallerPermission(kRightRead, &userName)) return BREVANE_S_ACCESSDENIED;
    try {
        const std::string installName = DownloadInstallName(filename);
        // The databases and their copies hold the passwords that SQL hides from callers without
        // modify rights.
        const bool administrator = HasCallerPermission(kRightAdminister);
        if (const int live = LiveDatabaseIndex(installName); live >= 0) {
            if (!administrator) return BREVANE_S_ACCESSDENIED;
            // Taken before m_lock, so that making the snapshot does not hold up other transfer
            // calls waiting for that lock.
            FilePtr snapshot = TakeDatabaseSnapshot(Database(live == 1), m_backend->Files().InstallDirectory());
            std::lock_guard guard(m_lock);
            CServerFiles& files = m_backend->Files();
            const std::string path = files.InstallDirectory().Path() + kLiveDatabases[live];
            // Without a snapshot the call still returns S_OK, and the id of -1 tells the caller
            // that no transfer was opened. filename changes only once a slot exists: an install
            // name of "corviskline.DB" comes back as the install folder's path ending in
            // "Corviskline.db".
            id = -1;
            if (snapshot) files.DownloadInitOpenFile(std::move(snapshot), path, size, lastblock, id, OwnerOfCall());
            if (id >= 0) filename = path;
            return S_OK;
        }
        // Only a caller who could delete the file by other means has it deleted.
        const bool mayDelete =
            HasCallerPermission(kRightInstallFiles) || (IsUnderReports(installName) && administrator);
        // The download itself goes on; just the deletion is dropped. An administrator without
        // kRightInstallFiles can have a file under Reports/ deleted, while one from elsewhere is
        // sent and kept.
        if (deleteafter && !mayDelete) {
            GetLogFile().LogAlways("Download of %s by %s: the file is kept, the caller may not delete it\n",
                                   installName.c_str(), userName.c_str());
            deleteafter = false;
        }
        std::lock_guard guard(m_lock);
        // The local slot keeps id untouched when DownloadInit refuses the file or throws.
        int32_t slot = -1;
        if (!m_backend->Files().DownloadInit(filename, size, lastblock, slot, deleteafter, administrator,
                                             OwnerOfCall())) {
            GetLogFile().LogAlways("Download of %s by %s refused: a database or configuration file\n",
                                   installName.c_str(), userName.c_str());
            return BREVANE_S_ACCESSDENIED;
        }
        id = slot;
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT CBrevane::download_init(std::string& filename, uint32_t& size, uint32_t& lastblock, int32_t& id)
{
    return StartDownload(filename, size, lastblock, id, false);
}

HRESULT CBrevane::download_init2(std::string& filename, uint32_t& size, uint32_t& lastblock, int32_t& id,
                                 int32_t deleteafter)
{
    return StartDownload(filename, size, lastblock, id, deleteafter != 0);
}

HRESULT CBrevane::download(int32_t id, uint32_t blocknum, std::string& data, uint8_t& status)
{
    if (!IsServing()) return BREVANE_E_NOTREADY;
    if (!MayConnect() || !HasCallerPermission(kRightRead)) return BREVANE_S_ACCESSDENIED;
    try {
        std::lock_guard guard(m_lock);
        uint32_t result = 0;
        // The owner is worked out anew for each block, since the slot id alone does not tell which
        // session is asking.
        m_backend->Files().DownloadBlock(id, blocknum, data, result, OwnerOfCall());
        status = uint8_t(result);
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}
