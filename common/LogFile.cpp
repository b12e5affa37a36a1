/*
 * Writes log lines to a file whose name comes from a time pattern, opening it on demand. Log
 * filters by category and LogAlways does not; both end in LogV, which calls CheckOpen before each
 * line to open or renew the file. One mutex guards the file, pattern, clock and report, and it
 * must be recursive because CheckOpen and SetFileNamePattern call Close while holding it. The
 * category mask is atomic and is read without the lock.
 */
#include "LogFile.h"

#include "EventLog.h"
#include "LocalTimeFormat.h"
#include "platform/Settings.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

CLogFile::CLogFile()
    : m_clock([] { return std::time(nullptr); }),
      m_reportOpenFailure([](const std::string& text) { WriteSystemEventLog(EVENTLOG_WARNING_TYPE, text); })
{
}

CLogFile::~CLogFile()
{
    Close();
}

int CLogFile::Log(uint32_t category, const char* format, ...)
{
    if ((category & m_enabledMask) == 0) return 0;
    va_list args;
    va_start(args, format);
    const int written = LogV(format, args);
    va_end(args);
    return written;
}

int CLogFile::LogAlways(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int written = LogV(format, args);
    va_end(args);
    return written;
}

int CLogFile::LogV(const char* format, va_list args)
{
    CheckOpen();
    std::lock_guard lock(m_mutex);
    // CheckOpen has released the lock by now, so the file may be missing because opening failed or
    // because another thread closed it.
    if (!m_file) return 0;
    const time_t now = m_clock();
    tm local{};
    localtime_r(&now, &local);
    char stamp[64];
    if (strftime(stamp, sizeof stamp, "%X ", &local) == 0) stamp[0] = '\0';
    fprintf(m_file, "%s(%x) ", stamp, static_cast<unsigned>(gettid()));
    const int written = vfprintf(m_file, format, args);
    // Flushing each line hands it to the system at once, so it is not lost if the process crashes
    // later.
    fflush(m_file);
    return written < 0 ? 0 : written;
}

void CLogFile::CheckOpen()
{
    std::lock_guard lock(m_mutex);
    const time_t now = m_clock();
    // Whole minutes are compared: at 3659 seconds the age is 60 and the file stays, at 3660 it is
    // 61 and the file is reopened under a newly formatted name.
    if (m_file && (now - m_openTime) / 60 <= m_reopenMinutes) return;
    Close();
    tm local{};
    localtime_r(&now, &local);
    const std::string name = FormatLocalTime(m_fileNamePattern, local);
    m_file = name.empty() ? nullptr : fopen(name.c_str(), "ae");
    if (m_file)
    {
        m_openTime = now;
        m_openFailureReported = false;
        return;
    }
    // Every line tries again; the failure is reported once until a file opens.
    const int error = errno;
    if (m_openFailureReported) return;
    // Set before the call, so a report that itself writes to this log does not trigger another
    // report.
    m_openFailureReported = true;
    m_reportOpenFailure("Cannot open the log file \"" + name + "\": " + (name.empty() ? "empty name" : strerror(error)));
}

void CLogFile::Close()
{
    std::lock_guard lock(m_mutex);
    if (m_file) fclose(m_file);
    m_file = nullptr;
}

void CLogFile::SetFileNamePattern(const std::string& pattern)
{
    std::lock_guard lock(m_mutex);
    if (pattern == m_fileNamePattern) return;
    m_fileNamePattern = pattern;
    // The next line goes to the new name, not to the file opened under the old one.
    Close();
}

std::string CLogFile::GetFileNamePattern()
{
    std::lock_guard lock(m_mutex);
    return m_fileNamePattern;
}

void CLogFile::SetClock(Clock clock)
{
    std::lock_guard lock(m_mutex);
    m_clock = std::move(clock);
}

void CLogFile::SetOpenFailureReport(Report report)
{
    std::lock_guard lock(m_mutex);
    m_reportOpenFailure = std::move(report);
}

CLogFile& GetLogFile()
{
    static CLogFile log;
    return log;
}

bool ApplyServerLogSettings(CLogFile& log, const std::string& installDir)
{
    log.SetFileNamePattern(installDir + "Brevane_%m_%d_%Y_%H.log");
    // Two different defaults both coming back means the value is absent, or no number.
    const std::string text = GetSettingString("LogOutput", "a");
    if (text == "a" && GetSettingString("LogOutput", "b") == "b") return true;
    const int64_t mask = text.empty() ? 0 : GetSettingInt("LogOutput", -1);
    // A stored -1 comes back for both defaults and enables every category; only text that is no
    // number yields -1 and then -2.
    if (mask == -1 && GetSettingInt("LogOutput", -2) == -2) return false;
    const uint32_t before = log.GetEnabledMask();
    log.SetEnabledMask(static_cast<uint32_t>(mask));
    // Where the log's lines change, it says so.
    if (log.GetEnabledMask() != before)
        log.LogAlways("Log categories 0x%x (were 0x%x)\n", log.GetEnabledMask(), before);
    return true;
}
