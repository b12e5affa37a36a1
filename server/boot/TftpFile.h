#pragma once
// What a TFTP request reads: a part of the firmware image held in memory (with one count of its
// lock while the data is sent), the data part of a module file (one decrypted copy per version,
// shared), or a regular file of the top of the install folder, read block by block.
#include "FirmwareStore.h"
#include "TftpModuleCache.h"
#include "platform/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class TftpFetch
{
    Ready,
    // No count of the firmware lock came free in time.
    LockBusy,
    FirmwareNotLoaded,
    // The name holds '/' or '\'.
    InvalidName,
    // Missing, or a name or file that is not served (answered alike).
    NotFound,
    DecryptFailed,
};

class CTftpFile
{
public:
    bool IsFirmware() const { return m_store != nullptr; }
    // False for a kernel or ramdisk part the loaded image lacks.
    bool Present() const { return m_present; }
    size_t Length() const { return m_length; }
    // A firmware part takes a count of the lock for its data, waiting up to lockWaitMs, and keeps it
    // while the file lives; the image may have been replaced since the fetch, so length and
    // presence are read again. Other files are ready as they are.
    TftpFetch Hold(int lockWaitMs);
    // Copies count bytes from offset; false when they cannot be read (a file cut short meanwhile,
    // or firmware not held).
    bool Read(size_t offset, size_t count, uint8_t* out);

private:
    friend TftpFetch FetchTftpFile(CFirmwareStore&, CTftpModuleCache&, const std::string&, const std::string&, int,
                                   CTftpFile&, std::string&);
    CFirmwareStore* m_store = nullptr;
    std::string m_name;
    std::unique_ptr<CFirmwareReader> m_firmware;
    CTftpModuleCache::Data m_module;
    CUniqueFd m_fd;
    // A file on disk is read ahead a window at a time: one read serves many blocks.
    std::vector<uint8_t> m_window;
    size_t m_windowOffset = 0;
    size_t m_length = 0;
    bool m_present = true;
};

// "firmware.vyx", "firmware.vyx.kernel" or "firmware.vyx.ramdisk", without regard to case.
bool IsTftpFirmwareName(const std::string& name);
// True for "module_" names, without regard to case.
bool IsTftpModuleName(const std::string& name);

// Finds the named file and its length. path gets the full path of a file on disk (for the log
// lines). A firmware part waits up to lockWaitMs for a count of the lock to look at the image and
// gives it back; Hold takes it again for the data.
TftpFetch FetchTftpFile(CFirmwareStore& firmware, CTftpModuleCache& modules, const std::string& baseDirectory,
                        const std::string& name, int lockWaitMs, CTftpFile& file, std::string& path);
