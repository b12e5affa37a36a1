#pragma once
// The WMI connection of one terminal-server monitor: processes, processors with their usage rates,
// session counts and operating-system figures, service control, reboot and shutdown. The
// processor list and the operating-system facts live as long as the object, across reconnections.
#include <string>

#include "WMIInterface.h"
#include "WTSRecords.h"

class WMIServer : public WMIInterface
{
public:
    WMIServer(std::shared_ptr<IWmiPort> port, const std::string& server, const std::string& domain,
              const std::string& user, const std::string& password);

    using WMIInterface::Open;
    // Every kind of success is 0; failures pass unchanged.
    HRESULT Open(const std::string& server) override;
    HRESULT Open(const std::string& server, const std::string& domain, const std::string& user,
                 const std::string& password) override;
    HRESULT Connect() override;

    // False when not connected, when the walk cannot start or is cut by a failed fetch.
    bool GetProcesses(WTSProcessList& processes);
    bool GetProcessors(WTSProcessorList& processors);
    bool GetSessionCounts(WTS_SESSIONS& sessions);
    bool GetOSInfo(WTS_OS_INFORMATION& os);

    HRESULT StartRemoteService(const std::string& service);
    HRESULT StopRemoteService(const std::string& service);
    HRESULT ShutdownServer(bool reboot);

private:
    bool ReadProcessorInventory();
    void SampleProcessor(const WMIClassObject& instance);
    HRESULT ControlService(const std::string& service, const std::string& method);

    WTSProcessorList m_processors;
    std::string m_caption;
    std::string m_servicePack;
    std::string m_version;
    int64_t m_totalPhysicalMemory = 0;
    double m_firstOSRead = 0;
};
