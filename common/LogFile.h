#pragma once
// The program's diagnostic log: lines stamped with the local time and the thread id, written into
// a file named from a strftime pattern that is reopened once an hour has passed.
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>

// Category bits of CLogFile::Log.
enum : uint32_t
{
    // Debug lines (DebugOutput.h).
    LOG_DEBUG_OUTPUT = 0x01,
    LOG_THREADS = 0x02,
    LOG_SYNC = 0x04,
    LOG_DATABASE = 0x08,
    LOG_COMMANDS = 0x10,
    LOG_SECURITY = 0x40,
    LOG_BALANCING = 0x80,
};

class CLogFile
{
public:
    using Clock = std::function<time_t()>;
    using Report = std::function<void(const std::string& text)>;

    CLogFile();
    virtual ~CLogFile();
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // Writes when the category shares a bit with the enabled mask; returns the message's length, else 0.
    int Log(uint32_t category, const char* format, ...) __attribute__((format(printf, 3, 4)));
    int LogAlways(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int LogV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

    void CheckOpen();
    void Close();
    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }

    void SetEnabledMask(uint32_t mask) { m_enabledMask = mask; }
    uint32_t GetEnabledMask() const { return m_enabledMask; }
    void SetFileNamePattern(const std::string& pattern);
    std::string GetFileNamePattern();
    // Seconds since 1970; tests put their own clock here.
    void SetClock(Clock clock);
    // Where a log file that cannot be opened is reported, once until one opens again (the
    // system's event log by default).
    void SetOpenFailureReport(Report report);

private:
    FILE* m_file = nullptr;
    std::recursive_mutex m_mutex;
    std::atomic<uint32_t> m_enabledMask{0};
    int64_t m_openTime = 0;
    std::string m_fileNamePattern = "Logfile_%m_%d_%Y_%H.log";
    int m_reopenMinutes = 60;
    Clock m_clock;
    Report m_reportOpenFailure;
    bool m_openFailureReported = false;
};

// The program's one log.
CLogFile& GetLogFile();

// The server's log: hourly "Brevane_" files in its install folder (which ends in '/'), categories
// from the setting "LogOutput" (empty: none). Called at start-up and whenever the settings change.
// An absent value keeps the mask; so does one that is no number, for which it returns false.
bool ApplyServerLogSettings(CLogFile& log, const std::string& installDir);
