#pragma once
// The firmware image in memory, served by the file server as "firmware.vyx" (the whole image),
// "firmware.vyx.kernel" and "firmware.vyx.ramdisk". A load replaces every field at once while it
// holds all counts of the lock; a reader holds one count for as long as it uses the data.
#include "FirmwareImage.h"
#include "FirmwareLock.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class CFirmwareStore
{
public:
    CFirmwareStore() = default;
    CFirmwareStore(const CFirmwareStore&) = delete;
    CFirmwareStore& operator=(const CFirmwareStore&) = delete;

    FirmwareLock& Lock() { return m_lock; }

    // Waits for every reader, swaps in the new image, then frees the old one.
    void Replace(FirmwareImage image);

    // For the boot configuration, read without the lock.
    int32_t KernelLength() const { return m_kernelLength.load(std::memory_order_relaxed); }
    int32_t RamdiskLength() const { return m_ramdiskLength.load(std::memory_order_relaxed); }

private:
    friend class CFirmwareReader;

    FirmwareLock m_lock;
    std::unique_ptr<FirmwareImage> m_image;
    // Counts the loads, so that a reader that let go and came back knows whether the image changed.
    uint64_t m_generation = 0;
    std::atomic<int32_t> m_kernelLength{0};
    std::atomic<int32_t> m_ramdiskLength{0};
};

// One reader's hold on the store, for a file of the given name (compared without regard to case;
// another name finds no data). It waits at most waitMs for a count and keeps it until destroyed.
class CFirmwareReader
{
public:
    CFirmwareReader(CFirmwareStore& store, const std::string& name, int waitMs = FirmwareLock::kReaderWaitMs);
    ~CFirmwareReader();
    CFirmwareReader(const CFirmwareReader&) = delete;
    CFirmwareReader& operator=(const CFirmwareReader&) = delete;

    // False when no count came free in time.
    bool Acquired() const { return m_acquired; }
    // False while no firmware is loaded ("Firmware not ready.").
    bool Loaded() const { return m_loaded; }
    // Null with length 0 for the kernel and ramdisk of a DOS image.
    const uint8_t* Data() const { return m_data; }
    int32_t Length() const { return m_length; }
    // The load this reader sees.
    uint64_t Generation() const { return m_generation; }

private:
    CFirmwareStore& m_store;
    uint64_t m_generation = 0;
    bool m_acquired = false;
    bool m_loaded = false;
    const uint8_t* m_data = nullptr;
    int32_t m_length = 0;
};
