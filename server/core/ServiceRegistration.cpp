/*
 * Sets up and removes the systemd service. RegisterServer makes the settings file first, because
 * the later steps take the install folder from the settings, then prepares the account, folder,
 * file owners and PAM service when run as root, and writes the unit file last. The first step that
 * fails ends the registration with exit code 1. Steps that find their work already done change
 * nothing, so registering can be repeated.
 */
#include "ServiceRegistration.h"

#include "FileHelpers.h"
#include "ServiceAccount.h"
#include "platform/Settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

constexpr const char* kUnitName = "brevane.service";

// One word of an ExecStart line: quoted, with systemd's specifier and escape characters doubled.
std::string UnitWord(const std::string& text)
{
    // For example, /opt/50%/a"b becomes "/opt/50%%/a\"b", which systemd reads back as the original
    // text.
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

// A path setting of a unit takes the rest of the line: only specifiers need escaping.
std::string UnitPath(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        if (c == '%') escaped += '%';
        escaped += c;
    }
    return escaped;
}

std::string CurrentFolder()
{
    std::error_code error;
    std::string folder = std::filesystem::current_path(error).string();
    // When the current folder cannot be read this gives "/", which MayGiveFolder refuses as an
    // install folder.
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// Writes the file whole or not at all: a temporary file beside it, renamed into place.
bool WriteFileAtomically(const std::string& path, const std::string& text, mode_t mode)
{
    // mkstemp replaces the six X in place, so temp then holds the real name. The file lies in the
    // target's folder because rename works only within one file system.
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    // A short write counts as a failure. The mode is set before the rename, so the file does not
    // appear under its final name with mkstemp's narrower one, and fsync puts the data on disk
    // before the name points to it.
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                         fchmod(fd, mode) == 0 && fsync(fd) == 0;
    // close and unlink may overwrite errno, which ReportFailure prints, so the first failure's
    // value is kept and put back.
    const int saved = errno;
    close(fd);
    if (!written || rename(temp.c_str(), path.c_str()) != 0) {
        const int failure = written ? errno : saved;
        unlink(temp.c_str());
        errno = failure;
        return false;
    }
    return true;
}

// The reason is taken from errno, so this must be called before another call can change it.
void ReportFailure(const std::string& what)
{
    std::fprintf(stderr, "brevane: %s: %s\n", what.c_str(), std::strerror(errno));
}

// A file that exists is not touched. A new one names the current folder as the install folder. A
// folder that could not be made shows up as a failed write.
bool EnsureSettingsFile(const std::string& path)
{
    if (FileExists(path)) return true;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    const std::string text = "[Corviskline]\nInstall Directory=" + CurrentFolder() + "\nBrevane Build Number=4102\n";
    if (!WriteFileAtomically(path, text, 0640)) {
        ReportFailure("cannot write the settings file " + path);
        return false;
    }
    std::printf("brevane: wrote the settings file %s\n", path.c_str());
    return true;
}

// Falls back to the current folder, as the server does at its start, and always ends in '/'.
std::string InstallFolder()
{
    std::string folder = GetSettingString("Install Directory", "");
    if (folder.empty()) folder = CurrentFolder();
    if (folder.back() != '/') folder += '/';
    return folder;
}

// The service reads the settings file through its group; nobody else may, as it holds keys.
bool GiveSettingsFile(const std::string& path, gid_t group)
{
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) {
        ReportFailure("cannot read " + path);
        return false;
    }
    // The mask takes in the set-id and sticky bits too, so 02640 is not accepted as 0640. A file
    // already as wanted gives no message.
    if (st.st_uid == 0 && st.st_gid == group && (st.st_mode & 07777) == 0640) return true;
    if (chown(path.c_str(), 0, group) != 0 || chmod(path.c_str(), 0640) != 0) {
        ReportFailure("cannot give the settings file " + path + " to the group " + kServiceAccountName);
        return false;
    }
    std::printf("brevane: the settings file %s is now root:%s 0640\n", path.c_str(), kServiceAccountName);
    return true;
}

// The PAM service the console log-on checks passwords with; one that exists is the
// administrator's and stays as it is.
bool EnsurePamServiceFile(const std::string& prefix)
{
    std::string folder = GetSettingString("PamConfigDir", "");
    // "/" becomes an empty prefix so that the path is /etc/pam.d and not //etc/pam.d; "/scratch"
    // gives /scratch/etc/pam.d.
    if (folder.empty()) folder = (prefix == "/" ? std::string() : prefix) + "/etc/pam.d";
    const std::string path = folder + "/brevane";
    std::error_code error;
    if (std::filesystem::exists(path, error)) return true;
    std::filesystem::create_directories(folder, error);
    if (!WriteFileAtomically(path, "@include common-auth\n@include common-account\n", 0644)) {
        ReportFailure("cannot write the PAM service file " + path);
        return false;
    }
    std::printf("brevane: wrote the PAM service file %s\n", path.c_str());
    return true;
}

// The account, its folder, the settings file's group and the PAM service: only root can set them.
bool PrepareSystem(const std::string& settingsPath, const std::string& unitDir, const std::string& prefix)
{
    // Without root this still counts as success, so that the unit file can be written to a folder
    // the caller owns.
    if (geteuid() != 0) {
        std::printf("brevane: not run as root: the account %s, the owners of the install folder and the settings "
                    "file and the PAM service file are left as they are\n",
                    kServiceAccountName);
        return true;
    }
    const std::string folder = InstallFolder();
    // The account's home is stored without the closing slash: "/srv/brevane/" becomes
    // "/srv/brevane". A lone "/" stays, as it would become empty.
    const std::string home = folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
    // Asked before the account is made, so that a refused folder leaves no new account behind.
    if (!MayGiveFolder(folder)) return false;
    const std::optional<ServiceAccount> account = EnsureServiceAccount(prefix, home);
    // The order matters: the settings file needs the account's group. It and the unit folder are
    // passed as kept because they may lie inside the install folder, and the walk would give them
    // to the account.
    return account && GiveFolderToAccount(folder, *account, {settingsPath, unitDir}) &&
           GiveSettingsFile(settingsPath, account->gid) && EnsurePamServiceFile(prefix);
}

// A file that cannot be opened gives an empty text, which differs from any unit text, so
// RegisterServer then writes the file.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text depends only on the program's path, the settings path and the install folder, which
// lets RegisterServer compare it with the file in place.
std::string UnitText(const std::string& settingsPath)
{
    std::error_code error;
    // The link leads to the running program's full path, however it was started.
    const std::string program = std::filesystem::read_symlink("/proc/self/exe", error).string();
    const std::string folder = InstallFolder();
    // Type=notify makes systemd wait for the READY=1 that the server sends once its start has
    // succeeded. The settings path has to be absolute, as the service starts in the install
    // folder.
    return "[Unit]\n"
           "Description=Brevane terminal fleet server\n"
           "After=network-online.target\n"
           "Wants=network-online.target\n"
           "\n"
           "[Service]\n"
           "Type=notify\n"
           "ExecStart=" + UnitWord(program) + " -Service --config " + UnitWord(settingsPath) + "\n"
           "WorkingDirectory=" + UnitPath(folder) + "\n"
           "User=brevane\n"
           "# A thread per monitor session: glibc's per-thread cache of freed blocks would cost every\n"
           "# session kilobytes. `make run` and the benchmarks run the server the same way.\n"
           "Environment=GLIBC_TUNABLES=glibc.malloc.tcache_count=0\n"
           "# pam_unix checks another account's password only by reading /etc/shadow itself: its\n"
           "# helper unix_chkpwd checks the caller's own password alone, and no set-group-id helper\n"
           "# runs under NoNewPrivileges.\n"
           "SupplementaryGroups=shadow\n"
           "TimeoutStopSec=" + std::to_string(kUnitStopTimeoutSec) + "\n"
           "UMask=0027\n"
           "# Writes go to the install folder alone (databases, backups, reports, logs, staged files);\n"
           "# the settings file's folder and the rest of the system are read-only.\n"
           "ProtectSystem=strict\n"
           "ReadWritePaths=" + UnitPath(folder) + "\n"
           "ProtectHome=yes\n"
           "PrivateTmp=yes\n"
           "PrivateDevices=yes\n"
           "NoNewPrivileges=yes\n"
           "# Every port the server binds is above 1023.\n"
           "CapabilityBoundingSet=\n"
           "AmbientCapabilities=\n"
           "# AF_NETLINK: the addresses' DHCP flag is read through rtnetlink.\n"
           "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX AF_NETLINK\n"
           "# Covers the script worker and the terminal-server helper (spawned, with resource\n"
           "# limits) and SQLite's locks and syncs.\n"
           "SystemCallFilter=@system-service\n"
           "LockPersonality=yes\n"
           "RestrictRealtime=yes\n"
           "RestrictSUIDSGID=yes\n"
           "ProtectKernelTunables=yes\n"
           "ProtectKernelModules=yes\n"
           "ProtectKernelLogs=yes\n"
           "ProtectControlGroups=yes\n"
           "ProtectClock=yes\n"
           "ProtectHostname=yes\n"
           "RestrictNamespaces=yes\n"
           "# Off: terminals, consoles and partners reach it over the host's network from addresses\n"
           "# set by the administrator (PrivateNetwork, IPAddressDeny), and PrivateUsers would map\n"
           "# the shadow group away.\n"
           "\n"
           "[Install]\n"
           "WantedBy=multi-user.target\n";
}

}  // namespace

int RegisterServer(const std::string& unitDir, bool keepExisting, const std::string& systemPrefix)
{
    std::error_code error;
    const std::string settingsPath = std::filesystem::absolute(GetSettingsPath(), error).string();
    if (!EnsureSettingsFile(settingsPath) || !PrepareSystem(settingsPath, unitDir, systemPrefix)) return 1;
    const std::string unit = unitDir + "/" + kUnitName;
    // Checked after the preparation, so the account and files are put in order even when the unit
    // file is kept.
    if (keepExisting && std::filesystem::exists(unit, error)) return 0;
    const std::string text = UnitText(settingsPath);
    if (ReadWholeFile(unit) == text) {
        std::printf("brevane: %s is up to date\n", unit.c_str());
        return 0;
    }
    if (!WriteFileAtomically(unit, text, 0644)) {
        ReportFailure("cannot write " + unit);
        return 1;
    }
    std::printf("brevane: wrote %s\n", unit.c_str());
    return 0;
}

// Only the unit file goes; the account, the settings and the install folder stay. A unit file that
// is already missing counts as removed, so a second call succeeds too.
int UnregisterServer(const std::string& unitDir)
{
    const std::string unit = unitDir + "/" + kUnitName;
    if (unlink(unit.c_str()) == 0 || errno == ENOENT) return 0;
    ReportFailure("cannot remove " + unit);
    return 1;
}
