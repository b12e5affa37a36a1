#pragma once
// What a monitor session last stored of its terminal's reports, so that a repeated report writes
// nothing, and the previous statistics sample.
#include <cstdint>
#include <string>

struct TerminalReportState
{
    // No report equals this text, so the first one always counts as a change.
    static constexpr const char* kNothingYet = "\x01";

    std::string terminalServers = kNothingYet;
    std::string userServers = kNothingYet;
    std::string groupOnTop = kNothingYet;
    std::string screenInfo;
    uint32_t previousUpTime = 0;
    uint32_t previousIdleTime = 0;
    bool firstSampleTaken = false;
};
