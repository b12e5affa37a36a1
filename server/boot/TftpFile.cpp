/*
 * Resolves a requested name to a firmware part, a decrypted module or an open disk file, and
 * copies byte ranges out of it. FetchTftpFile fills in the CTftpFile; for firmware it learns only
 * length and presence, so Hold must succeed before Read can copy anything. Read tells the source
 * by the members set: m_store first, then m_module, else m_fd. Hold and Release may alternate
 * during a transfer, and m_generation ties each later hold to the image of the first.
 */
#include "TftpFile.h"

#include "InstallName.h"
#include "SecretFile.h"
#include "StringEx.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>

namespace {

constexpr const char* kModulePrefix = "module_";
// Has to equal the length of kModulePrefix: both the comparison and the stripping of the prefix
// use it.
constexpr size_t kModulePrefixLength = 7;
// Many blocks of any size per read, and little memory per transfer.
constexpr size_t kReadAheadBytes = 16 * 1024;

// Only plain top-level names of the folder: no hidden files, no control characters, never the
// server's own databases, logs, settings or keys (nor a database copy, found once it is open).
bool IsServedName(const std::string& name)
{
    if (name.empty() || name[0] == '.') return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f) return false;
    return !IsProtectedInstallFile(name);
}

// The name opened inside the folder without following a link; only a regular file. status gets
// what fstat says of it.
CUniqueFd OpenServedFile(const std::string& baseDirectory, const std::string& name, struct stat& status)
{
    CUniqueFd folder(open(baseDirectory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0) return CUniqueFd();
    // Non-blocking, so that a FIFO cannot hold the open.
    CUniqueFd file(openat(folder.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // Asking the descriptor instead of the name makes the type, size and times those of the file
    // really opened, even if the name is given to another file meanwhile.
    if (file.Get() < 0 || fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return CUniqueFd();
    return file;
}

int MillisecondsLeft(std::chrono::steady_clock::time_point deadline)
{
    using namespace std::chrono;
    // A deadline already past gives 0, not a negative wait.
    return int(std::max<long long>(duration_cast<milliseconds>(deadline - steady_clock::now()).count(), 0));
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

TftpFetch CTftpFile::Examine(const CFirmwareReader& reader)
{
    if (!reader.Acquired()) return TftpFetch::LockBusy;
    if (!reader.Loaded()) return TftpFetch::FirmwareNotLoaded;
    // An image that lacks this part still counts as Ready; the caller has to ask Present().
    m_present = reader.Data() != nullptr;
    m_length = size_t(reader.Length());
    return TftpFetch::Ready;
}

TftpFetch CTftpFile::Hold(CTftpFirmwareUnits& units, uint32_t address, int share, int lockWaitMs)
{
    if (Held()) return TftpFetch::Ready;
    // One deadline covers both waits: of 1000 ms, 300 spent waiting for the unit leave the reader
    // at most 700.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lockWaitMs);
    CTftpFirmwareUnits::Unit unit = units.Take(address, share, deadline, true);
    if (!unit) return TftpFetch::LockBusy;
    auto reader = std::make_unique<CFirmwareReader>(*m_store, m_name, MillisecondsLeft(deadline));
    // Generation 0 means nothing was held yet, so the first hold accepts whatever image is loaded.
    // On this and the other early returns the reader, declared last, goes before the unit.
    if (reader->Acquired() && reader->Loaded() && m_generation != 0 && reader->Generation() != m_generation)
        return TftpFetch::Replaced;
    const TftpFetch fetch = Examine(*reader);
    if (fetch != TftpFetch::Ready) return fetch;
    m_generation = reader->Generation();
    m_unit = std::move(unit);
    m_firmware = std::move(reader);
    return TftpFetch::Ready;
}

void CTftpFile::Release()
{
    // The reader goes first because giving the unit back wakes the waiters: the next one would
    // otherwise get its turn while this lock count is still taken.
    m_firmware.reset();
    m_unit.Reset();
}

bool CTftpFile::Read(size_t offset, size_t count, uint8_t* out)
{
    // Compared by subtraction, so that a huge count cannot wrap around. With a length of 1000,
    // offset 1000 is good for 0 bytes but not for 1.
    if (offset > m_length || count > m_length - offset) return false;
    if (count == 0) return true;
    if (m_store) {
        if (!m_firmware || !m_firmware->Data()) return false;
        std::memcpy(out, m_firmware->Data() + offset, count);
        return true;
    }
    if (m_module) {
        std::memcpy(out, m_module->data() + offset, count);
        return true;
    }
    // With 1400-byte blocks the first window, bytes 0 to 16383, serves eleven blocks; the twelfth,
    // from 15400, would end at 16800, so the window is read anew from 15400.
    if (offset < m_windowOffset || offset + count > m_windowOffset + m_window.size()) {
        m_window.resize(std::min(std::max(kReadAheadBytes, count), m_length - offset));
        m_windowOffset = offset;
        size_t done = 0;
        // pread may return less than asked, so it is repeated until the window is full, the file
        // ends or an error comes.
        while (done < m_window.size()) {
            const ssize_t got = pread(m_fd.Get(), m_window.data() + done, m_window.size() - done, off_t(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += size_t(got);
        }
        // Cut short meanwhile: only what was read stays.
        m_window.resize(done);
        // A short window is good enough as long as it covers the bytes asked for now.
        if (done < count) return false;
    }
    std::memcpy(out, m_window.data() + (offset - m_windowOffset), count);
    return true;
}

TftpFetch FetchTftpFile(CFirmwareStore& firmware, CTftpModuleCache& modules, CTftpFirmwareUnits& units,
                        uint32_t address, const std::string& baseDirectory, const std::string& name, int lockWaitMs,
                        CTftpFile& file, std::string& path)
{
    file = CTftpFile();
    path.clear();
    if (IsTftpFirmwareName(name)) {
        file.m_store = &firmware;
        file.m_name = name;
        // A brief look, in the address's turn but beyond its share: only the first ACK of the peer
        // takes a count for good.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lockWaitMs);
        const CTftpFirmwareUnits::Unit unit = units.Take(address, std::numeric_limits<int>::max(), deadline);
        if (!unit) return TftpFetch::LockBusy;
        // The temporary reader ends with this statement, before unit is given back.
        return file.Examine(CFirmwareReader(firmware, name, MillisecondsLeft(deadline)));
    }
    const bool module = IsTftpModuleName(name);
    const std::string fileName = module ? name.substr(kModulePrefixLength) : name;
    // Set before the checks, so that the caller has a path to log for a refused name too. The
    // parts are joined as they are: baseDirectory must bring its own trailing separator.
    path = baseDirectory + fileName;
    if (fileName.find_first_of("/\\") != std::string::npos) return TftpFetch::InvalidName;
    if (!IsServedName(fileName)) return TftpFetch::NotFound;
    struct stat status{};
    CUniqueFd fd = OpenServedFile(baseDirectory, fileName, status);
    if (fd.Get() < 0 || IsSecretFile(fd.Get(), fileName)) return TftpFetch::NotFound;
    if (module) {
        file.m_module = modules.Get(path, std::move(fd), status);
        if (!file.m_module) return TftpFetch::DecryptFailed;
        // The length of the decrypted data, not the size of the file on disk.
        file.m_length = file.m_module->size();
        return TftpFetch::Ready;
    }
    // Fixed here for the whole transfer: bytes added to the file later are not sent, and a file
    // that shrinks makes Read fail.
    file.m_length = size_t(status.st_size);
    file.m_fd = std::move(fd);
    return TftpFetch::Ready;
}
