/*
 * Exercises a log file whose clock, folder and file name the fixture controls, so that both the
 * text of a line and the file it lands in can be predicted. Each test gets its own log; it writes
 * lines, moves m_now where time matters, and reads the files back by the name the pattern gives
 * for that time. Files are read while the log is still open, so a line must have reached its file
 * by the time the logging call returns.
 */
#include "LogFile.h"
#include "platform/Settings.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace {

time_t LocalTime(int hour, int minute)
{
    tm t{};
    t.tm_year = 2026 - 1900;
    // Months count from zero, so 2 is March and the file names carry 03.
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = hour;
    t.tm_min = minute;
    // -1 lets mktime decide whether daylight saving applies, so the hour reads the same when it is
    // formatted as local time again.
    t.tm_isdst = -1;
    return mktime(&t);
}

// Splits "time (thread id) message" into its parts.
struct LogLine { std::string time, threadId, message; };
std::optional<LogLine> ParseLine(const std::string& line)
{
    const auto open = line.find(" (");
    const auto close = line.find(") ", open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos) return std::nullopt;
    // For "10:30:00 (1a2b) text", open is 8 and close is 14, so the id is the 14 - 8 - 2 = 4
    // characters from position 10 and the message starts at 16.
    LogLine parsed{line.substr(0, open), line.substr(open + 2, close - open - 2), line.substr(close + 2)};
    if (parsed.threadId.empty() || parsed.threadId.find_first_not_of("0123456789abcdef") != std::string::npos)
        return std::nullopt;
    return parsed;
}

// Gives the id of the calling thread, so it matches a log line only when called on the thread that
// wrote it.
std::string HexThreadId()
{
    std::ostringstream id;
    id << std::hex << gettid();
    return id.str();
}

class LogFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        m_dir = std::filesystem::temp_directory_path() / ("logfile_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
        m_log.SetFileNamePattern((m_dir / "Logfile_%m_%d_%Y_%H.log").string());
        m_log.SetClock([this] { return m_now.load(); });
    }
    void TearDown() override
    {
        m_log.Close();
        std::filesystem::remove_all(m_dir);
    }
    // A file that does not exist reads as empty text, so a check that some text is absent also
    // passes when the file was never made.
    std::string Read(const std::string& name)
    {
        std::ifstream in(m_dir / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path m_dir;
    // Atomic because the log's clock reads it on whichever thread is writing.
    std::atomic<time_t> m_now{LocalTime(10, 30)};
    // Declared last so that it is destroyed first, while the m_now its clock reads still exists.
    CLogFile m_log;
};

TEST_F(LogFileTest, WritesOnlyEnabledCategories)
{
    // A line is written when mask and category share a bit: 0x0A & 8 is not zero, while category 0
    // shares no bit even with a full mask.
    struct Case { uint32_t mask; uint32_t category; bool written; } cases[] = {
        {0, LOG_THREADS, false}, {0, 0, false}, {0x0A, LOG_DATABASE, true}, {0x0A, LOG_SYNC, false},
        {0x0A, 0, false}, {0xFFFFFFFF, 0, false}, {0xFFFFFFFF, LOG_BALANCING | LOG_SYNC, true},
    };
    for (const auto& c : cases)
    {
        m_log.SetEnabledMask(c.mask);
        // The expected result counts the message alone, without the time and thread id in front of
        // it.
        const int length = snprintf(nullptr, 0, "mask %x cat %x\n", c.mask, c.category);
        EXPECT_EQ(m_log.Log(c.category, "mask %x cat %x\n", c.mask, c.category), c.written ? length : 0)
            << c.mask << " " << c.category;
    }
    m_log.SetEnabledMask(0);
    EXPECT_EQ(m_log.LogAlways("always %d\n", 1), 9);
    const std::string text = Read("Logfile_03_05_2026_10.log");
    EXPECT_NE(text.find("mask a cat 8\n"), std::string::npos);
    EXPECT_NE(text.find("mask ffffffff cat 84\n"), std::string::npos);
    EXPECT_NE(text.find("always 1\n"), std::string::npos);
    // Two enabled cases and the unconditional line make three; a refused call must not leave even
    // a newline.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
}

// The prefix belongs to each call, not to each line of the file, so a message without a newline is
// followed by the next prefix on the same line.
TEST_F(LogFileTest, LineCarriesLocalTimeAndThreadIdAndRunsOnWithoutNewline)
{
    m_log.LogAlways("first ");
    m_log.LogAlways("second\n");
    const std::string id = HexThreadId();
    EXPECT_EQ(Read("Logfile_03_05_2026_10.log"), "10:30:00 (" + id + ") first 10:30:00 (" + id + ") second\n");
}

// The age of the open file decides, not the change of hour. Opened at 10:30, it still takes a line
// at 11:30:59; the file opened at 11:31 still takes 12:31, exactly 60 minutes later, and 12:32
// starts the next one. Each is named after the hour in which it was opened.
TEST_F(LogFileTest, NewFileOnlyFromSixtyOneMinutesAfterOpening)
{
    m_log.LogAlways("at 10:30\n");
    m_now = LocalTime(11, 30) + 59;
    m_log.LogAlways("at 11:30:59\n");
    m_now = LocalTime(11, 31);
    m_log.LogAlways("at 11:31\n");
    m_now = LocalTime(12, 31);
    m_log.LogAlways("at 12:31\n");
    m_now = LocalTime(12, 32);
    m_log.LogAlways("at 12:32\n");
    const std::string ten = Read("Logfile_03_05_2026_10.log");
    EXPECT_NE(ten.find("at 10:30\n"), std::string::npos);
    EXPECT_NE(ten.find("at 11:30:59\n"), std::string::npos);
    EXPECT_EQ(ten.find("at 11:31"), std::string::npos);
    EXPECT_NE(Read("Logfile_03_05_2026_11.log").find("at 11:31\n"), std::string::npos);
    EXPECT_NE(Read("Logfile_03_05_2026_11.log").find("at 12:31\n"), std::string::npos);
    EXPECT_NE(Read("Logfile_03_05_2026_12.log").find("at 12:32\n"), std::string::npos);
}

// A changed name takes effect at the next line, not when the open file's hour is up.
TEST_F(LogFileTest, AChangedNameTakesTheNextLine)
{
    m_log.LogAlways("old name\n");
    m_log.SetFileNamePattern((m_dir / "other.log").string());
    m_log.LogAlways("new name\n");
    EXPECT_EQ(Read("Logfile_03_05_2026_10.log").find("new name"), std::string::npos);
    EXPECT_NE(Read("other.log").find("new name\n"), std::string::npos);
}

TEST_F(LogFileTest, UnopenableFileDropsTheLineIsReportedOnceAndTheNextLineTriesAgain)
{
    std::vector<std::string> reports;
    m_log.SetOpenFailureReport([&](const std::string& text) { reports.push_back(text); });
    m_log.SetFileNamePattern((m_dir / "missing" / "Log_%H.log").string());
    EXPECT_EQ(m_log.LogAlways("lost\n"), 0);
    EXPECT_EQ(m_log.LogAlways("lost again\n"), 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find((m_dir / "missing" / "Log_10.log").string()), std::string::npos) << reports[0];
    // Once the folder exists the next line opens the file by itself, without the pattern being set
    // again; the dropped lines are not written later.
    std::filesystem::create_directories(m_dir / "missing");
    EXPECT_EQ(m_log.LogAlways("kept\n"), 5);
    EXPECT_EQ(Read("missing/Log_10.log").find("lost"), std::string::npos);
    m_log.Close();
    m_log.SetFileNamePattern("");
    EXPECT_EQ(m_log.LogAlways("no name\n"), 0);
    EXPECT_EQ(reports.size(), 2u) << "reported again after a file had opened";
}

TEST_F(LogFileTest, ALongInstallFolderKeepsLogging)
{
    // Two names of 120 characters push the path past 240, while each stays within the usual limit
    // of 255 for a single name.
    const auto folder = m_dir / std::string(120, 'i') / std::string(120, 'j');
    std::filesystem::create_directories(folder);
    ApplyServerLogSettings(m_log, folder.string() + "/");
    EXPECT_EQ(m_log.LogAlways("deep\n"), 5);
    EXPECT_NE(Read(std::string(120, 'i') + "/" + std::string(120, 'j') + "/Brevane_03_05_2026_10.log").find("deep\n"),
              std::string::npos);
}

TEST_F(LogFileTest, ConcurrentWritersNeverInterleaveWithinALine)
{
    constexpr int threads = 8, lines = 300;
    const std::string payload(200, '#');
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < lines; ++i) m_log.LogAlways("writer %d line %d %s end\n", t, i, payload.c_str());
        });
    for (auto& w : writers) w.join();

    std::istringstream text(Read("Logfile_03_05_2026_10.log"));
    std::map<int, std::set<std::string>> idsOfWriter;
    int count = 0;
    for (std::string line; std::getline(text, line); ++count)
    {
        const auto parsed = ParseLine(line);
        ASSERT_TRUE(parsed && parsed->time == "10:30:00") << line;
        int writer = -1, index = -1, length = 0;
        // %n stores how many characters were read and does not count in the result, so 2 means
        // both numbers were found and length is where the payload starts.
        ASSERT_EQ(sscanf(parsed->message.c_str(), "writer %d line %d %n", &writer, &index, &length), 2) << line;
        EXPECT_EQ(parsed->message.substr(length), payload + " end") << line;
        idsOfWriter[writer].insert(parsed->threadId);
    }
    EXPECT_EQ(count, threads * lines);
    ASSERT_EQ(idsOfWriter.size(), 8u);
    std::set<std::string> ids;
    for (const auto& [writer, seen] : idsOfWriter)
    {
        EXPECT_EQ(seen.size(), 1u) << "each writer carries its own thread id";
        ids.insert(*seen.begin());
    }
    EXPECT_EQ(ids.size(), 8u);
}

TEST_F(LogFileTest, ServerLogTakesInstallFolderAndMaskFromSettings)
{
    const std::string conf = (m_dir / "brevane.conf").string();
    // The temporary stream closes at the end of this statement, so the settings are complete on
    // disk before they are read.
    std::ofstream(conf) << "[Corviskline]\nLogOutput=10\n";
    SetSettingsPath(conf);
    ApplyServerLogSettings(m_log, m_dir.string() + "/");
    // Done right after the settings are applied, so that later tests do not look for them in a
    // folder that TearDown removes.
    SetSettingsPath("");
    EXPECT_EQ(m_log.GetEnabledMask(), 10u);
    EXPECT_EQ(m_log.GetFileNamePattern(), m_dir.string() + "/Brevane_%m_%d_%Y_%H.log");
    // The mask is decimal 10, or 0x0A, which contains the database bit 8.
    m_log.Log(LOG_DATABASE, "db\n");
    EXPECT_NE(Read("Brevane_03_05_2026_10.log").find("db\n"), std::string::npos);
}

}  // namespace
