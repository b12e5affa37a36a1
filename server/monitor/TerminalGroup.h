#pragma once
// One terminal-server group of a terminal or of its current user, with the load-balancing state
// the monitor keeps for it. Copies are deep: the server list is a value.
#include "ConnectionData.h"

#include <cstdint>
#include <string>
#include <vector>

struct TerminalGroup
{
    int64_t id = 0;
    std::string name;
    std::string groupType;
    int32_t minQueueTime = 0;
    int32_t maxQueueTime = 0;
    std::string linkedApplication;
    bool startVirtualMachines = false;
    bool suspendVirtualMachines = false;
    int64_t lastChoiceTime = 0;
    std::vector<int64_t> chosenServers;
    int64_t connectedTime = 0;
    ConnectionDataList servers;
    std::vector<int64_t> triedServers;
    bool queued = false;
    bool loadBalanced = false;
    bool connected = false;
    bool userGroup = false;
    int64_t queuedSince = 0;
    int64_t queuedServerId = 0;
};
