/*
 * Answers from the live manager on each call and stores no copy, so two calls can give different
 * sizes.
 */
#include "CoreConfigurationServer.h"

#include "BVDBMgr.h"

bool CCoreConfigurationServer::GetAutoSync()
{
    return m_manager.GetAutoSync();
}

bool CCoreConfigurationServer::HasNameServer()
{
    return m_manager.HasNameServer();
}

uint32_t CCoreConfigurationServer::FirmwareKernelSize()
{
    CServerFiles* files = m_manager.GetServerFiles();
    // Without a files object the size is 0.
    return files ? static_cast<uint32_t>(files->Firmware().KernelLength()) : 0;
}

uint32_t CCoreConfigurationServer::FirmwareRamdiskSize()
{
    CServerFiles* files = m_manager.GetServerFiles();
    return files ? static_cast<uint32_t>(files->Firmware().RamdiskLength()) : 0;
}
