#include "StagedCopies.h"

#include "InstallDirectory.h"

#include <unistd.h>

#include <filesystem>
#include <vector>

void RemoveUnfinishedStagedCopies(const std::string& installDirectory)
{
    const CInstallDirectory folder(installDirectory);
    folder.RemoveStagedFile(kReceivedCopyName);
    // A sent copy's journal shares its name's beginning.
    std::vector<std::filesystem::path> sent;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder.StagingFolder(), error))
        if (entry.path().filename().string().rfind(kSentCopyPrefix, 0) == 0) sent.push_back(entry.path());
    for (const auto& path : sent) ::unlink(path.c_str());
}
