#pragma once
// What a TFTP request reads: a part of the firmware image held in memory (with one count of its
// lock while the data is sent), the data part of a module file (one decrypted copy per version,
// shared), or a regular file of the top of the install folder, read block by block.
#include "FirmwareStore.h"
#include "TftpFirmwareUnits.h"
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
    // A transfer that let go of the firmware came back to another image.
    Replaced,
};

class CTftpFile
{
public:
    bool IsFirmware() const { return m_store != nullptr; }
    // False for a kernel or ramdisk part the loaded image lacks.
    bool Present() const { return m_present; }
    size_t Length() const { return m_length; }
    // A firmware part takes a count of the lock for its data in the turn units gives the address
    // (which holds at most share), waiting up to lockWaitMs in all, and keeps it until Release or
    // while the file lives; the image may have been replaced since the fetch, so length and presence
    // are read again. Other files are ready as they are.
    TftpFetch Hold(CTftpFirmwareUnits& units, uint32_t address, int share, int lockWaitMs);
    // A firmware part gives its count back; Hold takes one again, for the same image only.
    void Release();
    // The data can be read now.
    bool Held() const { return !m_store || m_firmware; }
    // Signalled once when a transfer that waits recalls the count held (see CTftpFirmwareUnits):
    // the holder then Releases it. An invalid handle while no count is held.
    WaitHandle RecallHandle() const { return m_unit.RecallHandle(); }
    // Copies count bytes from offset; false when they cannot be read (a file cut short meanwhile,
    // or firmware not held).
    bool Read(size_t offset, size_t count, uint8_t* out);

private:
    friend TftpFetch FetchTftpFile(CFirmwareStore&, CTftpModuleCache&, CTftpFirmwareUnits&, uint32_t,
                                   const std::string&, const std::string&, int, CTftpFile&, std::string&);
    // Reads the part's length and presence under a reader.
    TftpFetch Examine(const CFirmwareReader& reader);

    CFirmwareStore* m_store = nullptr;
    std::string m_name;
    // Given back after the reader's count.
    CTftpFirmwareUnits::Unit m_unit;
    std::unique_ptr<CFirmwareReader> m_firmware;
    // The image the data came from, once held.
    uint64_t m_generation = 0;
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
// lines). A firmware part waits up to lockWaitMs for a count of the lock (in the turn units gives
// the address) to look at the image and gives it back at once; Hold takes one for the data.
TftpFetch FetchTftpFile(CFirmwareStore& firmware, CTftpModuleCache& modules, CTftpFirmwareUnits& units,
                        uint32_t address, const std::string& baseDirectory, const std::string& name, int lockWaitMs,
                        CTftpFile& file, std::string& path);
