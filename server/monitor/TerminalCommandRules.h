#pragma once
// The rules both monitor kinds apply to a queued command line, and the history row of a command.
#include "BootServices.h"

#include <cstdint>
#include <string>

struct CommandLineCheck
{
    bool allowed = false;
    // What goes to the terminal when allowed.
    std::string text;
    std::string description;
};

// Restart, reboot and touch calibration need their own rights, any other text the administer
// right; a restart of "v02" firmware is sent as a reboot.
CommandLineCheck CheckCommandLine(const std::string& command, int64_t permission, const std::string& firmwareVersion);

// Under "LogTermMonitorEvents"; a failed send is marked in the description and logged.
LocalEventHistoryRow TerminalCommandEvent(const std::string& parameter, const std::string& value,
                                          const std::string& objectType, int64_t objectId,
                                          const std::string& objectName, const std::string& issuedBy,
                                          const std::string& description, bool sendFailed);
