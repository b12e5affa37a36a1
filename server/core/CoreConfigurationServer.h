#pragma once
// The configuration builders' view of the running server: the manager's settings cache and the
// firmware in memory.
#include "ConfigurationServer.h"

class CBVDBMgr;

class CCoreConfigurationServer final : public CConfigurationServer
{
public:
    CCoreConfigurationServer(CBVDBMgr& manager, CDBThread& configDB) : m_manager(manager), m_configDB(configDB) {}

    CDBThread& ConfigDB() override { return m_configDB; }
    bool GetAutoSync() override;
    bool HasNameServer() override;
    uint32_t FirmwareKernelSize() override;
    uint32_t FirmwareRamdiskSize() override;

private:
    CBVDBMgr& m_manager;
    CDBThread& m_configDB;
};
