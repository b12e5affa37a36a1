/*
 * Backs up, opens and unlinks in that order, ending with null at the first step that fails.
 */
#include "DatabaseSnapshot.h"

#include "DatabaseBackup.h"
#include "Encryption.h"
#include "InstallDirectory.h"

#include <fcntl.h>
#include <unistd.h>

FilePtr TakeDatabaseSnapshot(CDBThread& database, const CInstallDirectory& folder)
{
    if (!folder.MakeStagingFolder()) return nullptr;
    uint8_t random[8];
    CEncryption::GenerateRandom(random, sizeof random);
    const std::string path = folder.StagingFolder() + "snapshot-" + CEncryption::BytesToHex(random, sizeof random);
    if (BackupDatabase(database, path) != 0) return nullptr;
    // Opened before the unlink, because the descriptor keeps the data readable once the name is
    // gone.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    ::unlink(path.c_str());
    if (fd < 0) return nullptr;
    // fdopen takes over the descriptor only when it succeeds.
    FilePtr file(::fdopen(fd, "rb"));
    if (!file) ::close(fd);
    return file;
}
