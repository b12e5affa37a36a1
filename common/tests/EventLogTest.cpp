/*
 * Checks that event log entries reach whichever writer is set at that moment, from the calling
 * thread or another one. Writers are swapped between entries and even from inside a running
 * writer, and each list shows who received what.
 */
#include "EventLog.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(EventLog, EntriesGoToTheWriterSetUntilItIsTakenAway)
{
    std::vector<std::string> first;
    std::vector<std::string> second;
    SetEventLogWriter([&](int type, const std::string& text) { first.push_back(std::to_string(type) + " " + text); });
    WriteEventLogEntry(EVENTLOG_ERROR_TYPE, "one");
    // A writer may hand over to another while it writes: nothing is held while it runs.
    SetEventLogWriter([&](int, const std::string& text) {
        first.push_back(text);
        SetEventLogWriter([&](int, const std::string& later) { second.push_back(later); });
    });
    // The running writer still gets "two" itself; its replacement only starts with the next entry.
    WriteEventLogEntry(EVENTLOG_WARNING_TYPE, "two");
    std::thread other([] { WriteEventLogEntry(EVENTLOG_INFORMATION_TYPE, "three"); });
    other.join();
    SetEventLogWriter(nullptr);
    WriteEventLogEntry(EVENTLOG_INFORMATION_TYPE, "to syslog");
    EXPECT_EQ(first, (std::vector<std::string>{"1 one", "two"}));
    EXPECT_EQ(second, std::vector<std::string>{"three"});
}

}  // namespace
