/*
 * Checks the debug output functions by catching their lines instead of letting them go to the real
 * output. The fixture installs a writer that appends to a list, and the tests switch the log mask
 * and the debug name before calling the functions. Mask and name are process-wide, so the fixture
 * saves them before each test and puts them back afterwards.
 */
#include "DebugOutput.h"
#include "LogFile.h"

#include <gmock/gmock.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

class DebugOutputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_mask = GetLogFile().GetEnabledMask();
        m_name = GetDebugName();
        SetDebugOutputWriter([this](const std::string& line) {
            std::lock_guard lock(m_mutex);
            lines.push_back(line);
        });
    }
    void TearDown() override
    {
        // The writer captures this fixture, so it is taken away before the fixture is destroyed.
        SetDebugOutputWriter({});
        GetLogFile().SetEnabledMask(m_mask);
        SetDebugName(m_name);
    }

    std::vector<std::string> lines;

private:
    std::mutex m_mutex;
    uint32_t m_mask = 0;
    std::string m_name;
};

TEST_F(DebugOutputTest, LinesCarryTheNameDateAndTimeOnlyWhileTheirBitIsOn)
{
    GetLogFile().SetEnabledMask(LOG_THREADS | LOG_DATABASE);
    DebugOutput("hidden");
    DebugTrace("hidden %d", 1);
    DebugOutputLongString("hidden");
    DebugOutputLine("hidden\n");
    EXPECT_THAT(lines, IsEmpty());

    GetLogFile().SetEnabledMask(LOG_DEBUG_OUTPUT);
    SetDebugName("CDB Class");
    DebugOutput("plain text");
    DebugTrace("%s has %d rows", "Terminals", 12);
    // DebugOutputLine passes its text on unchanged: no name or time is put before it, and the
    // caller supplies the newline.
    DebugOutputLine("EventLog : Brevane Started\n");
    EXPECT_THAT(lines, ElementsAre(MatchesRegex("CDB Class: [0-9]{2}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} "
                                                "plain text\n"),
                                   MatchesRegex("CDB Class: .* Terminals has 12 rows\n"),
                                   "EventLog : Brevane Started\n"));
}

TEST_F(DebugOutputTest, ALongTextIsCutToOneLineOrSpreadOverAsManyAsItTakes)
{
    GetLogFile().SetEnabledMask(LOG_DEBUG_OUTPUT);
    SetDebugName("N");
    std::string text;
    for (size_t i = 0; i < 3 * kDebugLineBytes; ++i) text += char('a' + i % 26);

    DebugOutput(text);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), kDebugLineBytes);
    // "N: mm/dd/yy HH:MM:SS "
    const size_t prefix = 21;
    // "N: " takes 3 characters, the date and time 17 and the space 1, so the text starts at offset
    // 21.
    EXPECT_EQ(lines[0].substr(prefix, 26), text.substr(0, 26));

    lines.clear();
    DebugOutputLongString(text);
    std::string joined;
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), kDebugLineBytes);
        ASSERT_EQ(line.back(), '\n');
        joined += line.substr(prefix, line.size() - prefix - 1);
    }
    // Each line spends 21 bytes on the prefix and 1 on the newline. Three full lines therefore
    // leave 3 * 22 = 66 characters of the text over for a fourth.
    EXPECT_EQ(lines.size(), 4u);
    EXPECT_EQ(joined, text);
}

}  // namespace
