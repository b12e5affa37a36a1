#include "TftpFile.h"

#include "InstallName.h"
#include "ModuleData.h"
#include "SecretFile.h"
#include "StringEx.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace {

constexpr const char* kModulePrefix = "module_";
constexpr size_t kModulePrefixLength = 7;

// Only plain top-level names of the folder: no hidden files, no control characters, never the
// server's own databases, logs, settings or keys (nor a database copy, found once it is open).
bool IsServedName(const std::string& name)
{
    if (name.empty() || name[0] == '.') return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f) return false;
    return !IsProtectedInstallFile(name);
}

// The name opened inside the folder without following a link; only a regular file.
CUniqueFd OpenServedFile(const std::string& baseDirectory, const std::string& name)
{
    CUniqueFd folder(open(baseDirectory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0) return CUniqueFd();
    // Non-blocking, so that a FIFO cannot hold the open.
    CUniqueFd file(openat(folder.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status{};
    if (file.Get() < 0 || fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return CUniqueFd();
    return file;
}

bool ReadWholeFile(int fd, std::vector<uint8_t>& bytes)
{
    struct stat status{};
    if (fstat(fd, &status) != 0) return false;
    try {
        bytes.resize(size_t(status.st_size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = pread(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        done += size_t(count);
    }
    return true;
}

}  // namespace

bool IsTftpFirmwareName(const std::string& name)
{
    return EqualNoCase(name, "firmware.vyx") || EqualNoCase(name, "firmware.vyx.kernel") ||
           EqualNoCase(name, "firmware.vyx.ramdisk");
}

bool IsTftpModuleName(const std::string& name)
{
    return name.size() >= kModulePrefixLength && EqualNoCase(name.substr(0, kModulePrefixLength), kModulePrefix);
}

TftpFetch FetchTftpFile(CFirmwareStore& firmware, const std::string& baseDirectory, const std::string& name,
                        int lockWaitMs, CTftpFile& file, std::string& path)
{
    file = CTftpFile();
    path.clear();
    if (IsTftpFirmwareName(name)) {
        auto reader = std::make_unique<CFirmwareReader>(firmware, name, lockWaitMs);
        if (!reader->Acquired()) return TftpFetch::LockBusy;
        if (!reader->Loaded()) return TftpFetch::FirmwareNotLoaded;
        file.m_firmware = std::move(reader);
        return TftpFetch::Ready;
    }
    const bool module = IsTftpModuleName(name);
    const std::string fileName = module ? name.substr(kModulePrefixLength) : name;
    path = baseDirectory + fileName;
    if (fileName.find_first_of("/\\") != std::string::npos) return TftpFetch::InvalidName;
    if (!IsServedName(fileName)) return TftpFetch::NotFound;
    CUniqueFd fd = OpenServedFile(baseDirectory, fileName);
    if (fd.Get() < 0 || IsSecretFile(fd.Get(), fileName)) return TftpFetch::NotFound;
    if (module) {
        FilePtr stream(fdopen(fd.Get(), "rb"));
        if (!stream) return TftpFetch::DecryptFailed;
        fd.Release();
        return DecryptModuleData(std::move(stream), file.m_bytes) ? TftpFetch::Ready : TftpFetch::DecryptFailed;
    }
    return ReadWholeFile(fd.Get(), file.m_bytes) ? TftpFetch::Ready : TftpFetch::ReadFailed;
}
