/*
 * Keeps the names of the console's servers in the profile as one comma-separated value.
 */
#include "ServerList.h"

#include "ConsoleSettings.h"
#include "ServerInterface.h"

#include <algorithm>

std::vector<std::string> ParseServerList(const std::string& value)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= value.size()) {
        const size_t end = std::min(value.find(',', start), value.size());
        // Empty parts are dropped: "a,,b" gives a and b, and the comma SaveServerList leaves at
        // the end adds no name.
        if (end > start) names.push_back(value.substr(start, end - start));
        // After the last part this passes the size and ends the loop.
        start = end + 1;
    }
    return names;
}

std::vector<std::string> LoadServerList() { return ParseServerList(GetProfileString("", "ServerList", "")); }

void SaveServerList(const CServerInterface& servers)
{
    CStringArrayEx names;
    servers.GetServerNames(names);
    std::string value;
    for (const auto& name : names) value += name + ",";
    WriteProfileString("", "ServerList", value);
}
