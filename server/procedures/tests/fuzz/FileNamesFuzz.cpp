// Names consoles give the file procedures (listing path and mask, upload, destination, names to
// delete): nothing outside the install folder and none of the server's own files is listed,
// written or removed.
#include "DBThread.h"
#include "DataTable.h"
#include "FuzzCheck.h"
#include "InstallName.h"
#include "ProcedureServices.h"
#include "ScratchDir.h"
#include "ServerFiles.h"
#include "StoredProcedures.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Offers the procedures a file service and leaves every other service as the base class has it. It
// keeps a reference, so the CServerFiles must outlive it.
class FilesOnly : public CProcedureServices
{
public:
    explicit FilesOnly(CServerFiles& files) : m_files(files) {}
    CServerFiles* ServerFiles() override { return &m_files; }

private:
    CServerFiles& m_files;
};

// A file that is missing or cannot be opened reads as "", so a deleted sentinel fails the
// comparison just as a changed one does.
std::string Content(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Built once and kept for all inputs, so files written by one input are still there for the next.
struct Server
{
    Server()
    {
        // The folders come first because SQLite creates a database file but not its directory.
        std::filesystem::create_directories(install + "tmp");
        std::filesystem::create_directories(install + "Reports");
        std::filesystem::create_directories(folder.File("outside"));
        db.SetDatabaseFile(install + "Corviskline.db");
        db.StartThread();
        SetProcedureServices(std::make_shared<FilesOnly>(files));
    }
    // Files that must come through every input unchanged.
    void Sentinels()
    {
        // Written anew for each input, as an earlier one may have moved or deleted the upload.
        for (const std::string& path : Guarded()) std::ofstream(path, std::ios::binary) << "sentinel";
        std::ofstream(install + "tmp/up.txt") << "upload";
    }
    // Two paths lie outside the install folder and two inside it, so both escaping names and
    // protected names are covered.
    std::vector<std::string> Guarded() const
    {
        return {folder.File("outside/secret.txt"), folder.File("passwd"), install + "CKHistory.db",
                install + "brevane.conf"};
    }

    // The order of the members matters: install is made from folder, and files from install and
    // db.
    CScratchDir folder;
    std::string install = folder.File("install/");
    CDBThread db;
    CServerFiles files{install, db};
    CStoredProcedures procedures;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Server server;
    server.Sentinels();
    // Lines: listing path, mask, upload, destination.
    std::vector<std::string> fields(4);
    const std::string_view text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 4096));
    size_t field = 0;
    for (const char c : text) {
        // After the third newline the rest stays in the destination: "a\nb\nc\nd\ne" gives "d\ne"
        // as the fourth field, so names with newlines are tried too.
        if (c == '\n' && field < 3) ++field;
        else fields[field] += c;
    }

    CDataTable listing;
    server.procedures.FileList(fields[0], fields[1], listing, false);
    for (int64_t row = 0; row < listing.GetRowCount(); ++row) {
        const std::string name = listing.GetString(row, "File");
        FUZZ_CHECK(!IsProtectedInstallFile(name));
        FUZZ_CHECK(name.find("termcap") == std::string::npos && name.find("Corviskline") == std::string::npos);
    }
    CDataTable answer;
    server.procedures.InstallFile(fields[2], fields[3], true, answer, "fuzz");
    // Deletes by the listing path and by the destination just used, so a name that InstallFile
    // accepted is also tried as a name to remove.
    server.procedures.DeleteFile({fields[0], fields[3]}, answer, "fuzz");

    for (const std::string& path : server.Guarded()) FUZZ_CHECK(Content(path) == "sentinel");
    FUZZ_CHECK(std::filesystem::exists(server.install + "Corviskline.db"));
    return 0;
}
