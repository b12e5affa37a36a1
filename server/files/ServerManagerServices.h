#pragma once
// What a configuration restore needs of the server manager: the steps around the database copy
// that stop and restart its threads and refresh what it keeps in memory. The server manager
// implements it; without one a restore is refused.
#include <chrono>

class CServerManagerServices
{
public:
    CServerManagerServices() = default;
    virtual ~CServerManagerServices() = default;
    CServerManagerServices(const CServerManagerServices&) = delete;
    CServerManagerServices& operator=(const CServerManagerServices&) = delete;

    // While set, console calls are refused with the "starting" code.
    virtual void SetStarting(bool starting) = 0;
    // withSync false: synchronisation, TFTP and the 2031 listener keep running.
    virtual void StopThreads(bool withSync) = 0;
    virtual void StartThreads(bool withListeners) = 0;
    // Returns once the threads StopThreads stopped have ended, or after `bound` at the latest.
    virtual void WaitForStoppedThreads(std::chrono::milliseconds bound) = 0;
    // Empties EvenloadStatus and EvenloadLoad.
    virtual void ClearEvenloadTables() = 0;
    // A load row of -1 for every server of every load-balanced terminal-server group.
    virtual void InitEvenloadLoad() = 0;
    virtual void ReloadSettings() = 0;
    virtual void ReloadPermissions(bool force) = 0;
    // The next housekeeping pass tells consoles and partners that the configuration was replaced.
    virtual void SetConfigurationReplaced() = 0;
};
