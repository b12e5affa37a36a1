#pragma once
// The lock of the firmware store: 100 counts, one held by each reader (a file-server transfer)
// for as long as it uses the store, all of them by a load while it swaps the store's fields. Loads
// take one mutex first, so two loads never each end up holding part of the counts.
#include <mutex>
#include <semaphore>

class FirmwareLock
{
public:
    static constexpr int kCounts = 100;
    static constexpr int kReaderWaitMs = 5000;

    FirmwareLock() = default;
    FirmwareLock(const FirmwareLock&) = delete;
    FirmwareLock& operator=(const FirmwareLock&) = delete;

    // One count, waiting at most the time given; false when none came free.
    bool AcquireRead(int milliseconds = kReaderWaitMs);
    void ReleaseRead();

    // Every count, taken one by one without a time limit, under the loaders' mutex.
    class Exclusive
    {
    public:
        explicit Exclusive(FirmwareLock& lock);
        ~Exclusive();
        Exclusive(const Exclusive&) = delete;
        Exclusive& operator=(const Exclusive&) = delete;

    private:
        FirmwareLock& m_lock;
        std::lock_guard<std::mutex> m_loader;
    };

private:
    std::mutex m_loader;
    std::counting_semaphore<kCounts> m_counts{kCounts};
};
