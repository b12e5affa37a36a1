#pragma once
// A re-entrant reader/writer lock with writer preference and time-outs. Each thread's levels
// (read and write together) are counted, so a thread may lock again while it holds the lock and a
// reader may upgrade to writer. New readers wait while a writer holds or waits for the lock,
// except a thread that already holds a level, which may always take another. Two readers that
// upgrade at once wait for each other until their time-outs.
#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <unordered_map>

class CSharedLock
{
public:
    explicit CSharedLock(size_t hashSize = 31);
    virtual ~CSharedLock() = default;
    CSharedLock(const CSharedLock&) = delete;
    CSharedLock& operator=(const CSharedLock&) = delete;

    // Time-outs in ms, -1 for none; false when the time passed, with the state as before.
    bool ReadLock(int timeoutMs);
    bool WriteLock(int timeoutMs);
    // Releases one level of the calling thread, write levels first.
    void Unlock();
    // Appends the writer and every thread's level count, one line each.
    void PrintLocks(std::string& text);

private:
    using Guard = std::unique_lock<std::mutex>;
    // Waits, with the mutex held around each test, until the condition holds; false on time-out.
    template <typename Condition> bool WaitFor(Guard& guard, int timeoutMs, Condition condition);
    int LevelsOf(pid_t thread) const;

    std::mutex m_mutex;  // held only for a few steps, never while waiting
    std::condition_variable m_changed;
    pid_t m_writer = 0;
    int m_waitingWriters = 0;
    int m_writeLevels = 0;
    std::unordered_map<pid_t, int> m_levels;
    std::unordered_map<pid_t, int> m_setAside;  // read levels of threads waiting to upgrade
};
