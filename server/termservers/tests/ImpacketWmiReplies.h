#pragma once
// The helper's answers for WMI objects encoded as a Windows server sends them and decoded by
// impacket (tshelper/tests/wmi_replies.py), loaded into a simulated server as the server's reader
// takes them.
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "HelperReply.h"
#include "SimTermServers.h"
#include "testing/BuildPath.h"

// {class or sample: [{property: answer}]}; not an object when the script fails.
inline nlohmann::json ImpacketWmiReplies()
{
    const std::string command = "/usr/bin/python3 -B '" + std::string(TSHELPER_TESTS) + "/wmi_replies.py'";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char chunk[4096];
        for (size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, got);
        pclose(pipe);
    }
    return nlohmann::json::parse(output, nullptr, false);
}

inline void LoadWmiReplies(SimServer& server, const std::string& className, const nlohmann::json& instances)
{
    auto& loaded = server.classes[className];
    loaded.clear();
    for (const nlohmann::json& instance : instances)
    {
        SimProperties properties;
        for (const auto& [name, value] : instance.items()) properties[name] = DecodeWmiValue(value);
        loaded.push_back(std::move(properties));
    }
}
