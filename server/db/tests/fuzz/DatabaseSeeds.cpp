// Writes the seeds of the database-file target: old configuration files of the upgrade tests (with
// small pages, so that mutations reach every part), an old history file and a current one, each
// behind the byte that picks the path.
#include "BVHistDB.h"
#include "OldVersionFixtures.h"
#include "RawDb.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

enum Path : char { kOpenConfiguration = 0, kOpenHistory = 1, kRestore = 2, kInstallCopy = 3 };

void Seed(const std::filesystem::path& root, const std::string& name, Path path, const std::string& file)
{
    Exec(CPlainDb(file).Handle(), "PRAGMA page_size=512; VACUUM;");
    std::filesystem::create_directories(root / "DatabaseFile");
    std::ofstream(root / "DatabaseFile" / name, std::ios::binary) << path << ReadBytes(file);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    CScratchDir scratch;
    for (int version : {1, 6, 8}) {
        const std::string file = scratch.File("v" + std::to_string(version) + ".db");
        WriteOldVersionFile(file, version);
        Seed(root, "configuration-version-" + std::to_string(version), kOpenConfiguration, file);
    }
    const std::string restored = scratch.File("restored.db");
    WriteOldVersionFile(restored, 8);
    Seed(root, "restore-version-8", kRestore, restored);
    // Its small pages are not the live file's: the install brings them to its size first.
    const std::string installed = scratch.File("installed.db");
    WriteOldVersionFile(installed, 8);
    Seed(root, "install-copy-version-8", kInstallCopy, installed);

    const std::string history = scratch.File("history-v1.db");
    WriteOldHistoryFile(history);
    Seed(root, "history-version-1", kOpenHistory, history);

    const std::string current = scratch.File("history-current.db");
    {
        CBVHistDB db;
        db.SetFileName(current);
        if (db.Open() != 0) return 1;
        db.Close();
    }
    Seed(root, "history-current", kOpenHistory, current);
    return 0;
}
