#pragma once
// The server's command line. A switch is one argument: "-" or "/" and then exactly one of the
// switch names, in any letter case; the first argument that is a switch decides. "--config PATH"
// names the settings file, "--unit-dir DIR" the folder of the systemd unit and "--prefix DIR" the
// folder whose etc/ holds the accounts and PAM services registration sets up.
#include <string>
#include <vector>

enum class ServiceSwitch
{
    None,  // run in the foreground
    RegServer,
    UnregServer,
    Service,
    Register,
};

struct CommandLine
{
    ServiceSwitch action = ServiceSwitch::None;
    std::string configPath;
    std::string unitDir = "/etc/systemd/system";
    std::string systemPrefix = "/";
    // Set when the line cannot be used; the program then exits with 2.
    std::string error;
};

// The arguments after the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);
