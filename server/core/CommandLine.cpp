/*
 * Turns the argument list into a CommandLine in one pass from left to right: a path option takes
 * the argument after it, and other arguments are tried as switches until one matches.
 */
#include "CommandLine.h"

#include <strings.h>

#include <array>
#include <utility>

namespace {

ServiceSwitch FindSwitch(const std::string& arg)
{
    static const std::array<std::pair<const char*, ServiceSwitch>, 4> switches = {{
        {"UnregServer", ServiceSwitch::UnregServer},
        {"RegServer", ServiceSwitch::RegServer},
        {"Service", ServiceSwitch::Service},
        {"Register", ServiceSwitch::Register},
    }};
    // Exactly one leading character is skipped: "/regserver" matches RegServer, while "--Service"
    // is compared as "-Service" and gives None.
    if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) return ServiceSwitch::None;
    for (const auto& [name, value] : switches)
        if (strcasecmp(arg.c_str() + 1, name) == 0) return value;
    return ServiceSwitch::None;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args)
{
    CommandLine line;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string* path = arg == "--config" ? &line.configPath
                            : arg == "--unit-dir" ? &line.unitDir
                            : arg == "--prefix" ? &line.systemPrefix
                                                : nullptr;
        if (path) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                line.error = arg + " needs a path";
                return line;
            }
            *path = args[++i];
            continue;
        }
        // An argument that matches nothing is passed over without an error. A path value never
        // gets here, so "--config -Service" sets configPath and leaves the action at None.
        if (line.action == ServiceSwitch::None) line.action = FindSwitch(arg);
    }
    return line;
}
