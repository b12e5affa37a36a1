/*
 * Puts files into one folder and removes them again, with names from outside either resolved by
 * ResolveInstallName or cut down to their last part before the disk is changed. Received bytes go
 * through CreateTempFile and WriteAll into "tmp/", and CopyToInstallDirectory later renames or
 * copies the finished file into place. The only state is the folder path, which ends in '/' unless
 * it is empty, so names are appended to it directly. The int results differ by method and mix
 * errno values with -1, -2 and 1, so callers cannot treat them alike.
 */
#include "InstallDirectory.h"

#include "DataTable.h"
#include "FileHelpers.h"
#include "InstallName.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr size_t kPiece = 10240;

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

// lstat looks at a link itself, so a link whose target is gone still counts as existing and needs
// overwrite.
bool Exists(const std::string& path)
{
    struct stat info{};
    return ::lstat(path.c_str(), &info) == 0;
}

// Copies into a fresh file beside the destination and renames it over the destination, so that a
// failed copy leaves the old file as it was. 0 or the errno of the failed step.
int CopyThenRename(const std::string& source, const std::string& destination)
{
    // The temporary file lies in the destination's own folder because rename replaces a file in
    // one step only within a file system.
    const std::string temporary = MakeUniqueFileName(FolderOf(destination), "." + GetFileNameFromPath(destination));
    if (temporary.empty()) return errno ? errno : EIO;
    if (!CopyFileContents(source, temporary) || ::rename(temporary.c_str(), destination.c_str()) != 0) {
        // The error is saved before unlink, which may change errno; EIO stands in when the failed
        // step set none, as 0 would mean success.
        const int error = errno ? errno : EIO;
        ::unlink(temporary.c_str());
        return error;
    }
    return 0;
}

}  // namespace

CInstallDirectory::CInstallDirectory(std::string folder) : m_folder(DiskPath(std::move(folder)))
{
    if (!m_folder.empty() && m_folder.back() != '/') m_folder += '/';
}

bool CInstallDirectory::MakeStagingFolder() const
{
    const std::string folder = StagingFolder();
    // A plain file called "tmp" also gives EEXIST, so stat has to confirm that a folder is there.
    if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) {
        struct stat info{};
        return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    return false;
}

std::string CInstallDirectory::ResolveDestination(const std::string& destination) const
{
    std::string name = DiskPath(destination);
    // With the folder "/srv/app/", the destination "/srv/app/a/b" becomes "a/b". A full path
    // elsewhere keeps its leading '/' and is refused by NormalizeInstallName.
    if (name.compare(0, m_folder.size(), m_folder) == 0) name.erase(0, m_folder.size());
    return ResolveInstallName(m_folder, name).value_or("");
}

int CInstallDirectory::CopyToInstallDirectory(const std::string& source, std::string& destination, bool overwrite,
                                              bool move) const
{
    const std::string from = DiskPath(source);
    if (destination.empty()) destination = m_folder + GetFileNameFromPath(from);
    const std::string to = ResolveDestination(destination);
    if (to.empty()) return EACCES;
    destination = to;

    // Canonical paths make different spellings and links to one folder compare equal. Two empty
    // optionals are equal as well, so sourceFolder is tested first below; otherwise two failed
    // lookups would pass for the same folder.
    const std::optional<std::string> sourceFolder = CanonicalPath(FolderOf(from));
    const std::optional<std::string> installFolder = CanonicalPath(m_folder);
    const std::optional<std::string> stagingFolder = CanonicalPath(StagingFolder());
    const bool inFolder = sourceFolder && sourceFolder == installFolder;
    const bool staged = sourceFolder && sourceFolder == stagingFolder;
    // A file that already is its own destination counts as done. This comes before the existence
    // test, which would answer -1 when overwrite is off.
    if (inFolder) {
        const std::optional<std::string> realSource = CanonicalPath(from);
        if (realSource && realSource == CanonicalPath(to)) return 0;
    }

    if (Exists(to) && !overwrite) return -1;
    // A move is a plain rename and happens only from these two folders. A source from elsewhere is
    // copied even when move is set, stays where it was, and has its errno folded into 1.
    if (inFolder || staged) {
        if (!move) return CopyThenRename(from, to);
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }
    return CopyThenRename(from, to) == 0 ? 0 : 1;
}

CUniqueFd CInstallDirectory::CreateTempFile(std::string& name) const
{
    const std::string part = GetFileNameFromPath(DiskPath(name));
    if (!MakeStagingFolder()) return CUniqueFd();
    // "." and ".." are refused here because "tmp/." would be cleaned to "tmp", the staging folder
    // itself.
    const std::optional<std::string> path =
        part.empty() || part == "." || part == ".." ? std::nullopt : ResolveInstallName(m_folder, "tmp/" + part);
    if (!path) return CUniqueFd();
    name = *path;
    RemoveDatabaseSideFiles(*path);
    // O_NOFOLLOW makes the open fail when the last part of the path is a link, so the bytes never
    // land in the link's target.
    return CUniqueFd(::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
}

void CInstallDirectory::RemoveDatabaseSideFiles(const std::string& path)
{
    for (const char* suffix : {"-journal", "-wal", "-shm"}) ::unlink((path + suffix).c_str());
}

void CInstallDirectory::RemoveStagedFile(const std::string& name) const
{
    const std::string part = GetFileNameFromPath(DiskPath(name));
    if (part.empty() || part == "." || part == "..") return;
    const std::string path = StagingFolder() + part;
    ::unlink(path.c_str());
    RemoveDatabaseSideFiles(path);
}

bool CInstallDirectory::WriteAll(int fd, const uint8_t* bytes, size_t count)
{
    // 25000 bytes go out as 10240, 10240 and 4520. A piece written only in part is a failure and
    // is not continued.
    for (size_t done = 0; done < count;) {
        const size_t piece = std::min(kPiece, count - done);
        const ssize_t written = ::write(fd, bytes + done, piece);
        if (written != ssize_t(piece)) return false;
        done += piece;
    }
    return true;
}

int CInstallDirectory::SaveTempFile(std::string& name, size_t count, const uint8_t* bytes) const
{
    const CUniqueFd fd = CreateTempFile(name);
    if (fd.Get() < 0) return -1;
    // After -2 the partly written file remains, and name already holds its full path for the
    // caller.
    return WriteAll(fd.Get(), bytes, count) ? 0 : -2;
}

void CInstallDirectory::DeleteFiles(const std::vector<std::string>& names, CDataTable* result) const
{
    if (result) {
        result->Clear();
        result->AddColumn("Result", 1);
        result->AddColumn("Error", 1);
        result->AddRows(int64_t(names.size()));
    }
    for (size_t i = 0; i < names.size(); ++i) {
        const std::optional<std::string> path = ResolveInstallName(m_folder, names[i]);
        // A refused name is reported as EACCES, just like a file the system will not let go. Row i
        // belongs to names[i], whatever happened to the names before it.
        int error = EACCES;
        if (path) error = ::unlink(path->c_str()) == 0 ? 0 : errno;
        if (!result) continue;
        const int64_t row = int64_t(i);
        result->SetString(row, "Result", error == 0 ? "OK" : "Error");
        if (error == EACCES || error == EPERM) result->SetString(row, "Error", "EACCES");
        else if (error == ENOENT) result->SetString(row, "Error", "ENOENT");
        else if (error != 0) result->SetString(row, "Error", "Unknown error");
    }
}
