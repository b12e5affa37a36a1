#include "TerminalCommandRules.h"

#include "LogFile.h"

namespace {

struct CommandLineRule
{
    const char* command;
    int64_t permission;
    const char* allowed;
    const char* refused;
};

constexpr CommandLineRule kCommandLineRules[] = {
    {"restart", 0x100, "Restart Terminal",
     "Restart Terminal permission denied. User does not have permission to restart terminals"},
    {"reboot -f", 0x20, "Reboot Terminal",
     "Reboot Terminal permission denied. User does not have permission to reboot terminals"},
    {"/bin/touchcal", 0x800, "Calibrate Touchscreen",
     "Calibrate Touchscreen permission denied. User does not have permission to calibrate touchscreens"},
};
// Any other command text runs a program on the terminal.
constexpr int64_t kAnyCommandPermission = 0x10;
constexpr const char* kAnyCommandRefused =
    "Terminal command permission denied. User does not have permission to run commands on terminals";

}  // namespace

CommandLineCheck CheckCommandLine(const std::string& command, int64_t permission, const std::string& firmwareVersion)
{
    int64_t needed = kAnyCommandPermission;
    CommandLineCheck check{false, command, kAnyCommandRefused};
    std::string allowedDescription = command;
    for (const CommandLineRule& rule : kCommandLineRules)
        if (command == rule.command)
        {
            needed = rule.permission;
            allowedDescription = rule.allowed;
            check.description = rule.refused;
        }
    if ((permission & needed) == 0) return check;
    check.allowed = true;
    check.description = allowedDescription;
    if (command == "restart" && firmwareVersion.starts_with("v02")) check.text = "reboot -f";
    return check;
}

LocalEventHistoryRow TerminalCommandEvent(const std::string& parameter, const std::string& value,
                                          const std::string& objectType, int64_t objectId,
                                          const std::string& objectName, const std::string& issuedBy,
                                          const std::string& description, bool sendFailed)
{
    if (sendFailed)
        GetLogFile().Log(LOG_COMMANDS, "terminal command %s for %s %s not sent\n", value.c_str(), objectType.c_str(),
                         objectName.c_str());
    return {"LogTermMonitorEvents", parameter,   value,     objectType,
            objectId,               objectName, issuedBy, sendFailed ? description + " (send failed)" : description};
}
