#pragma once
// What the console port needs to know, from the settings file.
#include "RpcChannelArgs.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

struct CRpcServerOptions
{
    std::string installDir;
    // "RpcBindAddress", "RpcPort": port 0 takes any free port.
    std::string bindAddress = "0.0.0.0";
    int port = 2032;
    // "PamConfigDir": the folder of the PAM service file "brevane"; empty for the system's.
    std::string pamConfigDir;
    // "RpcMaxMessageBytes": the largest request or reply.
    size_t maxMessageBytes = kRpcDefaultMaxMessageBytes;
    static constexpr std::chrono::seconds kDefaultSessionIdleLimit = std::chrono::hours(12);

    // "RpcSessionIdleSeconds", read at each check: a token unused this long is gone.
    std::function<std::chrono::seconds()> sessionIdleLimit = [] { return kDefaultSessionIdleLimit; };
    // The clock of the sessions' last use (tests move it).
    std::function<std::chrono::steady_clock::time_point()> sessionClock = &std::chrono::steady_clock::now;
    // "RpcEventQueueLength": events waiting for one console before it counts as gone.
    size_t eventQueueLength = 1000;
};

// The options from the settings file, defaults for values that are missing or out of range.
CRpcServerOptions ReadRpcServerOptions(const std::string& installDir);
