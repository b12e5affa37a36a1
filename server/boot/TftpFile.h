#pragma once
// What a TFTP request reads: a part of the firmware image held in memory (with one count of its
// lock), the data part of a module file, or a regular file of the top of the install folder.
#include "FirmwareStore.h"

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
    ReadFailed,
};

class CTftpFile
{
public:
    bool IsFirmware() const { return m_firmware != nullptr; }
    // False for a kernel or ramdisk part the loaded image lacks.
    bool Present() const { return m_firmware ? m_firmware->Data() != nullptr : true; }
    const uint8_t* Data() const { return m_firmware ? m_firmware->Data() : m_bytes.data(); }
    size_t Length() const { return m_firmware ? size_t(m_firmware->Length()) : m_bytes.size(); }

private:
    friend TftpFetch FetchTftpFile(CFirmwareStore&, const std::string&, const std::string&, int, CTftpFile&,
                                   std::string&);
    std::unique_ptr<CFirmwareReader> m_firmware;
    std::vector<uint8_t> m_bytes;
};

// "firmware.vyx", "firmware.vyx.kernel" or "firmware.vyx.ramdisk", without regard to case.
bool IsTftpFirmwareName(const std::string& name);
// True for "module_" names, without regard to case.
bool IsTftpModuleName(const std::string& name);

// Reads the named file. path gets the full path of a file on disk (for the log lines). A firmware
// part waits up to lockWaitMs for a count of the lock and keeps it while the file lives.
TftpFetch FetchTftpFile(CFirmwareStore& firmware, const std::string& baseDirectory, const std::string& name,
                        int lockWaitMs, CTftpFile& file, std::string& path);
