/*
 * Turns names from outside into paths inside the install folder. ResolveInstallName cleans the
 * text with NormalizeInstallName, tests it with IsProtectedInstallFile, then asks the disk where
 * the path ends and repeats the test on that answer. Both tests are needed: the first sees the
 * name as given, the second sees what links make of it. No state is kept, and a refusal is an
 * empty optional.
 */
#include "InstallName.h"

#include "StringEx.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string> SplitParts(const std::string& name)
{
    std::vector<std::string> parts;
    std::string part;
    // The added '/' closes the last part. "a//./b\c" gives "a", "b" and "c", while ".." is kept so
    // that the caller can refuse it.
    for (char c : name + '/') {
        if (c != '/' && c != '\\') {
            part += c;
            continue;
        }
        if (!part.empty() && part != ".") parts.push_back(part);
        part.clear();
    }
    return parts;
}

bool EndsWithNoCase(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && EqualNoCase(text.substr(text.size() - end.size()), end);
}

// The canonical form of the path, or of its deepest existing folder with the missing rest after it.
std::optional<std::string> RealPathOfDeepest(const std::string& path)
{
    std::string head = path, tail;
    // Parts move from head to tail until head exists. If only "/srv/app" exists, "/srv/app/new/x"
    // leaves the tail "/new/x", which is put behind the canonical folder. This lets files that are
    // yet to be created be checked too.
    while (!head.empty()) {
        if (auto real = CanonicalPath(head)) return *real + tail;
        const size_t slash = head.find_last_of('/');
        if (slash == std::string::npos || slash == 0) return std::nullopt;
        tail = head.substr(slash) + tail;
        head.erase(slash);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> CanonicalPath(const std::string& path)
{
    // Given a null buffer, realpath allocates the result with malloc, so it has to be released
    // with free.
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    if (!real) return std::nullopt;
    return std::string(real.get());
}

std::optional<std::string> NormalizeInstallName(const std::string& name)
{
    // C file calls stop at a NUL and would open a shorter name than the one checked here.
    if (name.empty() || name.find('\0') != std::string::npos) return std::nullopt;
    if (name[0] == '/' || name[0] == '\\') return std::nullopt;
    std::vector<std::string> parts = SplitParts(name);
    if (parts.empty()) return std::nullopt;
    std::string relative;
    for (size_t i = 0; i < parts.size(); ++i) {
        // Any ".." is refused, even in "a/../b", which would stay inside the folder.
        if (parts[i] == "..") return std::nullopt;
        if (i == 0 && EqualNoCase(parts[i], "reports")) parts[i] = "Reports";
        if (i == 0 && EqualNoCase(parts[i], "reporttemplates")) parts[i] = "ReportTemplates";
        relative += (i ? "/" : "") + parts[i];
    }
    return relative;
}

bool IsProtectedInstallFile(const std::string& relativeName)
{
    // Only names in the top folder are protected; "old/CKHistory.db" is not. The database names
    // below are compared as prefixes, which also covers names such as "CKHistory.db-wal".
    if (relativeName.find('/') != std::string::npos) return false;
    // The databases, and the partner servers' journal of writes (statement texts, as secret).
    for (const char* database : {"Corviskline.db", "CKHistory.db", "SyncJournal.db"})
        if (CStringEx(relativeName).CompareLeftNoCase(database) == 0) return true;
    if (CStringEx(relativeName).CompareLeftNoCase("Brevane_") == 0 && EndsWithNoCase(relativeName, ".log")) return true;
    // The scheduler's record of who wrote each event, and its file while it is replaced.
    if (CStringEx(relativeName).CompareLeftNoCase("ScheduledEventOwners") == 0) return true;
    for (const char* end : {".conf", ".key", ".pem", ".crt"})
        if (EndsWithNoCase(relativeName, end)) return true;
    return false;
}

std::optional<std::string> ResolveInstallName(const std::string& installDirectory, const std::string& name)
{
    const std::optional<std::string> relative = NormalizeInstallName(name);
    if (!relative || IsProtectedInstallFile(*relative)) return std::nullopt;
    const std::optional<std::string> root = CanonicalPath(installDirectory);
    if (!root) return std::nullopt;
    const std::string path = installDirectory + *relative;
    // A link on the way may lead anywhere: what counts is where the path really ends.
    const std::optional<std::string> real = RealPathOfDeepest(path);
    // The '/' after the root keeps "/srv/app2/x" from passing as part of "/srv/app", and the size
    // test refuses the root itself.
    if (!real || real->size() <= root->size() + 1 || real->compare(0, root->size() + 1, *root + "/") != 0)
        return std::nullopt;
    if (IsProtectedInstallFile(real->substr(root->size() + 1))) return std::nullopt;
    // The path is returned as spelled, not in canonical form. installDirectory is put in front
    // unchanged, so it must end in '/'.
    return path;
}
