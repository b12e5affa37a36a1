/*
 * Tries the given path first and searches its folder for another spelling of the name after that.
 */
#include "OldConfigFile.h"

#include <strings.h>

#include <filesystem>
#include <system_error>

std::string FindOldConfigFile(const std::string& exactPath)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path exact(exactPath);
    if (fs::exists(exact, error)) return exactPath;
    // A bare file name has no parent path, so the current folder is searched.
    const fs::path folder = exact.has_parent_path() ? exact.parent_path() : fs::path(".");
    const std::string name = exact.filename().string();
    // With the error code nothing is thrown: an unreadable folder ends the loop.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string candidate = it->path().filename().string();
        if (candidate.size() == name.size() && strcasecmp(candidate.c_str(), name.c_str()) == 0 &&
            it->is_regular_file(error))
            return it->path().string();
    }
    return exactPath;
}
