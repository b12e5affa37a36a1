#pragma once
// What the configuration builders read of the running server besides the configuration database:
// the cached settings row and the firmware in memory. The server core implements it; tests give
// their own.
#include <cstdint>

class CDBThread;

class CConfigurationServer
{
public:
    CConfigurationServer() = default;
    virtual ~CConfigurationServer() = default;
    CConfigurationServer(const CConfigurationServer&) = delete;
    CConfigurationServer& operator=(const CConfigurationServer&) = delete;

    virtual CDBThread& ConfigDB() = 0;
    // The AutoSync option of the cached BrevaneConfig row.
    virtual bool GetAutoSync() = 0;
    // The cached row's NameServer is not empty; false without a cached row.
    virtual bool HasNameServer() = 0;
    // Byte counts of the loaded firmware's parts, 0 before the first load.
    virtual uint32_t FirmwareKernelSize() = 0;
    virtual uint32_t FirmwareRamdiskSize() = 0;
};
