/*
 * Keeps plain values whose numbers start at zero and whose texts start empty, so a field its
 * filler never sets reads as 0 or blank rather than garbage. The list types hold each record
 * through unique_ptr: growing a list moves pointers but not records, clearing it destroys them,
 * and the lists can be moved but not copied. The operating-system record has no list;
 * WMIServer::GetOSInfo takes one by reference.
 */
#pragma once
// The records in which the terminal-server collections hand their results over, and the lists
// that own them. Fillers append; clearing is the caller's.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "WMIPerfCounter.h"

struct WTS_SESSION_INFORMATION
{
    virtual ~WTS_SESSION_INFORMATION() = default;
    std::string serverName;
    uint32_t sessionId = 0;
    std::string stationName;
    int32_t state = 0;
    std::string clientName;
    std::string clientAddress;
    std::string userName;
    std::string domain;
    std::string oemId;
    std::string applicationName;
    std::string initialProgram;
    std::string workingDirectory;
    std::string clientDirectory;
    uint32_t clientBuildNumber = 0;
    uint32_t clientHardwareId = 0;
    // Sixteen bits wide to match DecodeWtsUInt16, whose reference parameter would not bind to a
    // wider field.
    uint16_t clientProductId = 0;
    uint16_t clientProtocolType = 0;
    double timeStamp = 0;
};

struct WTS_PROCESS_INFORMATION
{
    virtual ~WTS_PROCESS_INFORMATION() = default;
    std::string serverName;
    uint32_t sessionId = 0;
    uint32_t processId = 0;
    std::string processName;
    std::string user;
    // The process entries of IWtsPort carry only session, process id and name, so these times stay
    // 0 unless another source fills them.
    int64_t kernelModeTime = 0;
    int64_t userModeTime = 0;
    double timeStamp = 0;
};

struct WTS_SERVER_INFORMATION
{
    virtual ~WTS_SERVER_INFORMATION() = default;
    std::string serverName;
};

struct WTS_PROCESSOR_INFORMATION
{
    virtual ~WTS_PROCESSOR_INFORMATION() = default;
    std::string serverName;
    std::string deviceId;
    std::string manufacturer;
    std::string name;
    uint32_t clockSpeed = 0;
    uint32_t availability = 0;
    uint32_t busClockSpeed = 0;
    uint32_t l2CacheSize = 0;
    double processTime = 0;
    double privilegedTime = 0;
    double userTime = 0;
    uint64_t upTime = 0;
    uint64_t performanceFrequency = 0;
    // The total uses the inverted counter type and the two shares below use the plain one, so the
    // three are not interchangeable.
    WMIInvPercentCounter processTimeCounter;
    WMIPercentCounter userTimeCounter;
    WMIPercentCounter privilegedTimeCounter;
    double timeStamp = 0;
};

struct WTS_SESSIONS
{
    virtual ~WTS_SESSIONS() = default;
    std::string serverName;
    uint32_t activeSessions = 0;
    uint32_t inactiveSessions = 0;
    uint32_t totalSessions = 0;
    double timeStamp = 0;
};

struct WTS_OS_INFORMATION
{
    std::string serverName;
    std::string caption;
    std::string servicePack;
    std::string version;
    int64_t freePhysicalMemory = 0;
    int64_t freeVirtualMemory = 0;
    int64_t totalPhysicalMemory = 0;
    int64_t totalVirtualMemory = 0;
    double timeStamp = 0;
};

using WTSSessionList = std::vector<std::unique_ptr<WTS_SESSION_INFORMATION>>;
using WTSProcessList = std::vector<std::unique_ptr<WTS_PROCESS_INFORMATION>>;
using WTSProcessorList = std::vector<std::unique_ptr<WTS_PROCESSOR_INFORMATION>>;
using WTSServerList = std::vector<std::unique_ptr<WTS_SERVER_INFORMATION>>;
