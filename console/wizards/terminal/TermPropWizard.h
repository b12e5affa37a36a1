#pragma once
// The terminal wizard: the sheet that creates or edits one terminal or terminal group on a
// configuration object its caller owns, page by page, saving it at Finish.
#include "HeldWizards.h"
#include "WizardSheet.h"

#include <memory>
#include <string>
#include <vector>

class CNodeConfiguration;
class CTermPropWizardBrevanes;
class CTermPropWizardConnection;
class CTermPropWizardFinishDC_WS;
class CTermPropWizardHardware;
class CTermPropWizardHotkeys;
class CTermPropWizardLogin;
class CTermPropWizardMetaframe;
class CTermPropWizardModules;
class CTermPropWizardMonitor;
class CTermPropWizardMultiMonitor;
class CTermPropWizardMultiMonitorLayout;
class CTermPropWizardMultiMonitorScreenOptions;
class CTermPropWizardMultiMonitorTSG;
class CTermPropWizardName;
class CTermPropWizardPage;
class CTermPropWizardPubApp;
class CTermPropWizardRedirect;
class CTermPropWizardReplacement;
class CTermPropWizardServerGroupOptions;
class CTermPropWizardServerGroups;
class CTermPropWizardServers;
class CTermPropWizardTerminalOptions;
class CTermPropWizardVideo;

class CTermPropWizard : public CWizardSheet, public IHeldTerminalWizard
{
public:
    // Mode 2 builds a terminal-group wizard, any other mode a terminal wizard.
    CTermPropWizard(const std::string& caption, QWidget* parent, bool addBrevanes, bool addReplacement, int mode,
                    unsigned startPage = 0);
    ~CTermPropWizard() override;

    bool IsGroupMode() const { return m_mode == 2; }
    // Ends the sheet with 0 when the object's own "MAC" is exactly the one given: its unknown
    // terminal's row was deleted on the server.
    void CloseIfMacMatches(const std::string& mac) override;

    std::string HeaderText(int number) const override;
    void OnInitDialog() override;

    // Assigned by the caller before DoModal; not owned.
    CNodeConfiguration* m_pConfig = nullptr;

    std::unique_ptr<CTermPropWizardConnection> m_pConnection;
    std::unique_ptr<CTermPropWizardHardware> m_pHardware;
    std::unique_ptr<CTermPropWizardLogin> m_pLogin;
    std::unique_ptr<CTermPropWizardMetaframe> m_pMetaframe;
    std::unique_ptr<CTermPropWizardName> m_pName;
    std::unique_ptr<CTermPropWizardModules> m_pModules;
    std::unique_ptr<CTermPropWizardMonitor> m_pMonitor;
    std::unique_ptr<CTermPropWizardServers> m_pServers;
    std::unique_ptr<CTermPropWizardVideo> m_pVideo;
    std::unique_ptr<CTermPropWizardPubApp> m_pPubApp;
    std::unique_ptr<CTermPropWizardReplacement> m_pReplacement;
    std::unique_ptr<CTermPropWizardServerGroups> m_pServerGroups;
    std::unique_ptr<CTermPropWizardServerGroupOptions> m_pServerGroupOptions;
    std::unique_ptr<CTermPropWizardRedirect> m_pRedirect;
    std::unique_ptr<CTermPropWizardTerminalOptions> m_pTerminalOptions;
    std::unique_ptr<CTermPropWizardMultiMonitor> m_pMultiMonitor;
    std::unique_ptr<CTermPropWizardMultiMonitorLayout> m_pMultiMonitorLayout;
    std::unique_ptr<CTermPropWizardMultiMonitorTSG> m_pMultiMonitorTSG;
    std::unique_ptr<CTermPropWizardMultiMonitorScreenOptions> m_pMultiMonitorScreenOptions;
    std::unique_ptr<CTermPropWizardHotkeys> m_pHotkeys;
    // Terminal mode only.
    std::unique_ptr<CTermPropWizardFinishDC_WS> m_pFinishDCWS;
    std::unique_ptr<CTermPropWizardBrevanes> m_pBrevanes;

private:
    // Every page built, for linking.
    std::vector<CTermPropWizardPage*> m_built;
    int m_mode;
};
