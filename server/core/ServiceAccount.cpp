/*
 * Looks up and makes the server's account and group, then hands the install folder over to them.
 * Lookups go through NSS for the running system and otherwise parse the passwd and group files
 * under the prefix, while groupadd and useradd do the making. EnsureServiceAccount has to come
 * first, because GiveFolderToAccount needs the uid and gid it returns. The folder walk changes
 * only entries whose owner or group differs, and a shared folder is refused before any owner
 * changes.
 */
#include "ServiceAccount.h"

#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kNoLoginShell = "/usr/sbin/nologin";

bool IsSystemRoot(const std::string& prefix) { return prefix.empty() || prefix == "/"; }

struct FileCloser
{
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// With prefix "/scratch" and name "passwd" this opens /scratch/etc/passwd. The "e" mode closes the
// file on exec, so a spawned program does not inherit it. The pointer is null when the file cannot
// be opened.
FilePtr OpenSystemFile(const std::string& prefix, const char* name)
{
    return FilePtr(std::fopen((prefix + "/etc/" + name).c_str(), "re"));
}

std::optional<ServiceAccount> FindAccount(const std::string& prefix)
{
    if (IsSystemRoot(prefix)) {
        // The strings of the entry point into this buffer; only the numeric ids are copied out, so
        // it may go when the function returns.
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        // A name that does not exist gives 0 with a null result, so the return value alone does
        // not tell whether the account was found.
        if (getpwnam_r(kServiceAccountName, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
            return std::nullopt;
        return ServiceAccount{found->pw_uid, found->pw_gid};
    }
    const FilePtr file = OpenSystemFile(prefix, "passwd");
    if (!file) return std::nullopt;
    while (const passwd* entry = fgetpwent(file.get()))
        if (std::strcmp(entry->pw_name, kServiceAccountName) == 0) return ServiceAccount{entry->pw_uid, entry->pw_gid};
    return std::nullopt;
}

// Runs one of the system's account programs and waits for it; its own messages go to standard error.
bool RunTool(std::vector<std::string> args, const std::string& prefix)
{
    // The option goes right after the program's name: groupadd --system brevane becomes groupadd
    // --prefix /scratch --system brevane.
    if (!IsSystemRoot(prefix)) args.insert(args.begin() + 1, {"--prefix", prefix});
    // The pointers lead into the strings of args, so args must not change from here until the
    // program is spawned. The closing null ends the list.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        std::fprintf(stderr, "brevane: cannot run %s: %s\n", argv[0], std::strerror(error));
        return false;
    }
    int status = 0;
    // A signal can interrupt the wait before the program has ended; only then is it tried again.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    // A program ended by a signal has no exit code and counts as failed, like one with a code
    // other than 0.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    std::fprintf(stderr, "brevane: %s failed\n", argv[0]);
    return false;
}

bool Chown(const fs::path& path, const ServiceAccount& account)
{
    if (lchown(path.c_str(), account.uid, account.gid) == 0) return true;
    std::fprintf(stderr, "brevane: cannot give %s to %s: %s\n", path.c_str(), kServiceAccountName, std::strerror(errno));
    return false;
}

// The path with links and dots resolved and without a closing '/'.
fs::path Resolved(const fs::path& path)
{
    std::error_code error;
    // The weak form accepts a path whose last parts do not exist yet, such as an install folder
    // still to be made.
    fs::path resolved = fs::weakly_canonical(path, error);
    // A path like "/srv/app/" can end in an empty name, which would not compare equal to
    // "/srv/app". The root has no relative part and stays "/".
    if (resolved.has_relative_path() && resolved.filename().empty()) resolved = resolved.parent_path();
    return resolved;
}

// A folder of the system or some account's home, which an install folder must not take over: the
// name usually comes from the folder -RegServer was started in.
bool IsSharedFolder(const fs::path& folder)
{
    static const char* const kSystemFolders[] = {"/",    "/bin", "/boot", "/dev", "/etc", "/home", "/lib",  "/opt",
                                                 "/proc", "/root", "/run", "/sbin", "/srv", "/sys", "/tmp", "/usr",
                                                 "/usr/local", "/var", "/var/lib"};
    for (const char* system : kSystemFolders)
        if (folder == system) return true;
    setpwent();
    bool home = false;
    // The server's own account is left out because its home is the install folder; otherwise a
    // second registration would be refused. The scan runs to the end without an early return, so
    // that endpwent is reached.
    while (const passwd* entry = getpwent())
        if (std::strcmp(entry->pw_name, kServiceAccountName) != 0 && folder == fs::path(entry->pw_dir)) home = true;
    endpwent();
    return home;
}

}  // namespace

std::optional<gid_t> FindServiceGroup(const std::string& prefix)
{
    if (IsSystemRoot(prefix)) {
        std::vector<char> buffer(16384);
        group entry{};
        group* found = nullptr;
        if (getgrnam_r(kServiceAccountName, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
            return std::nullopt;
        return found->gr_gid;
    }
    const FilePtr file = OpenSystemFile(prefix, "group");
    if (!file) return std::nullopt;
    while (const group* entry = fgetgrent(file.get()))
        if (std::strcmp(entry->gr_name, kServiceAccountName) == 0) return entry->gr_gid;
    return std::nullopt;
}

// The group is made before the account because useradd's --gid names it. A group or account that
// is already there is used as it is.
std::optional<ServiceAccount> EnsureServiceAccount(const std::string& prefix, const std::string& home)
{
    if (!FindServiceGroup(prefix)) {
        if (!RunTool({"/usr/sbin/groupadd", "--system", kServiceAccountName}, prefix)) return std::nullopt;
        std::printf("brevane: made the system group %s\n", kServiceAccountName);
    }
    if (!FindAccount(prefix)) {
        if (!RunTool({"/usr/sbin/useradd", "--system", "--gid", kServiceAccountName, "--home-dir", home,
                      "--no-create-home", "--shell", kNoLoginShell, "--comment", "Brevane server", kServiceAccountName},
                     prefix))
            return std::nullopt;
        std::printf("brevane: made the system account %s (home %s)\n", kServiceAccountName, home.c_str());
    }
    // useradd picks the ids itself, so they are read back here. This lookup also serves the
    // account that existed before.
    const std::optional<ServiceAccount> account = FindAccount(prefix);
    if (!account) std::fprintf(stderr, "brevane: the account %s cannot be found\n", kServiceAccountName);
    return account;
}

bool MayGiveFolder(const std::string& folder)
{
    if (!IsSharedFolder(Resolved(folder))) return true;
    std::fprintf(stderr,
                 "brevane: the install folder %s is a folder of the system or a home folder; set \"Install "
                 "Directory\" to a folder of the server's own\n",
                 folder.c_str());
    return false;
}

bool GiveFolderToAccount(const std::string& folder, const ServiceAccount& account, const std::vector<std::string>& kept)
{
    std::error_code error;
    // True only when a folder was really made, so the mode of one that was there before is not
    // touched.
    if (fs::create_directories(folder, error)) {
        chmod(folder.c_str(), 0750);
        std::printf("brevane: made the install folder %s\n", folder.c_str());
    }
    struct stat st{};
    // This catches a failed creation as well as a path that names something other than a folder.
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "brevane: the install folder %s is no folder\n", folder.c_str());
        return false;
    }
    if (!MayGiveFolder(folder)) return false;
    bool ok = true;
    int given = 0;
    std::vector<fs::path> keptPaths;
    for (const std::string& path : kept) keptPaths.push_back(Resolved(path));
    // Both sides are resolved before they are compared, so a kept path matches however it was
    // spelled, and a link leading to a kept path is kept too.
    const auto isKept = [&](const fs::path& path) {
        return std::find(keptPaths.begin(), keptPaths.end(), Resolved(path)) != keptPaths.end();
    };
    const auto give = [&](const fs::path& path, const struct stat& entry) {
        if (entry.st_uid == account.uid && entry.st_gid == account.gid) return;
        // Mode 0755 has execute bits and the file stays its owner's; 0640 has none and it is
        // given. Folders carry such bits as well, but are not regular files and are given.
        if (S_ISREG(entry.st_mode) && (entry.st_mode & 0111) != 0) return;
        // One failure does not end the walk: the other entries are still given, and the result is
        // false at the end.
        if (Chown(path, account)) ++given;
        else ok = false;
    };
    give(folder, st);
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        if (isKept(it->path())) {
            // Without this the walk would go on into a kept folder and give away what lies below
            // it.
            it.disable_recursion_pending();
            continue;
        }
        struct stat entry{};
        if (lstat(it->path().c_str(), &entry) == 0) give(it->path(), entry);
    }
    if (given > 0)
        std::printf("brevane: gave the install folder %s to the account %s (%d entries)\n", folder.c_str(),
                    kServiceAccountName, given);
    return ok && !error;
}
