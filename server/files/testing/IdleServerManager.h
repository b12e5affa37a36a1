#pragma once
// The server manager's side of a restore or upgrade in tests: nothing to stop, start or reload.
#include "ServerManagerServices.h"

class IdleServerManager final : public CServerManagerServices
{
public:
    void SetStarting(bool) override {}
    void StopThreads(bool) override {}
    void StartThreads(bool) override {}
    void WaitForStoppedThreads(std::chrono::milliseconds) override {}
    void ClearEvenloadTables() override {}
    void InitEvenloadLoad() override {}
    void ReloadSettings() override {}
    void ReloadPermissions(bool) override {}
    void SetConfigurationReplaced() override {}
};
