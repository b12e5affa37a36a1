#pragma once
// The page of one camera or camera group: its "Config" listing, "Connect" (the camera's own
// management address, shown and opened in the desktop's browser) and its "Event Log".
#include "EventLogTab.h"
#include "RightViewPage.h"

#include <cstdint>
#include <string>

// The management address from the model's template: %IPADDRESS% is the address (":port" when
// there is one), %AUTHENTICATION% the percent-encoded user name and "@" (empty without a user).
// No password goes into it: the camera asks for it.
std::string CameraManagementAddress(const std::string& urlTemplate, const std::string& address,
                                    const std::string& port, const std::string& user);
// Only http and https addresses are opened.
bool IsOpenableCameraAddress(const std::string& address);

class CameraViewPage : public RightViewPage
{
public:
    CameraViewPage();

    int SetupTabs(QTabBar& tabs, const TREEITEMDATA* item) override;
    int SetupColumns(int tab, CServer* server, const TREEITEMDATA* item) override;
    void FillTab(CServer* server, const TREEITEMDATA* item) override;
    void OnDoubleClick(CServer* server, int item, QWidget* host) override;
    void OnColumnClick(int column) override;
    void EnterTab(int tab, CServer* server, const TREEITEMDATA* item) override;
    void LeaveTab(int tab, CServer* server, const TREEITEMDATA* item) override;
    void RefreshTab(int tab, CServer* server, const TREEITEMDATA* item) override;

    void AttachTab(CServer* server, int64_t cameraId, int tab);
    void DetachTab(CServer* server, int64_t cameraId, int tab);
    static bool HasViewCamerasRight(CServer* server);
    void OpenManagementPage(CServer* server);
    const std::string& GetShownAddress() const { return m_address; }

private:
    static constexpr int kConfig = 0;
    static constexpr int kConnect = 1;
    static constexpr int kEventLog = 2;

    CDataTable QueryCamera(CServer& server) const;

    CEventLogTab m_eventLog;
    std::string m_address;
};
