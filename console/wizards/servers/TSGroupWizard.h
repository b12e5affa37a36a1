#pragma once
// The display-client wizard: the sheet that creates or edits one display client on a record its
// caller has bound (and, for an existing client, locked). It stores nothing itself; at 12325 the
// caller writes the record back and saves.
#include "WizardSheet.h"

#include <memory>
#include <string>

class CServer;
class CTSGroupData;
class CTSGroupWizardName;
class CTSGroupWizardOptions;
class CTSGroupWizardTerminalServices;
class CTSGroupWizardType;
class CTSGroupWizardT2TShadow;
class CTSGroupWizardServers;
class CTSGroupWizardLoadBalancing;
class CTSGroupWizardLinkedApp;
class CTSGroupWizardPubApp;
class CTSGroupWizardOverlayLayout;
class CTSGroupWizardCameras;

class CTSGroupWizard : public CWizardSheet
{
public:
    CTSGroupWizard(CServer* server, CTSGroupData* data, const std::string& caption, QWidget* parent,
                   unsigned startPage = 0);
    ~CTSGroupWizard() override;

    std::string HeaderText(int number) const override;

    CTSGroupData* Data;
    std::unique_ptr<CTSGroupWizardName> m_pName;
    std::unique_ptr<CTSGroupWizardOptions> m_pOptions;
    std::unique_ptr<CTSGroupWizardTerminalServices> m_pTerminalServices;
    std::unique_ptr<CTSGroupWizardT2TShadow> m_pShadow;
    std::unique_ptr<CTSGroupWizardType> m_pType;
    std::unique_ptr<CTSGroupWizardServers> m_pServers;
    std::unique_ptr<CTSGroupWizardLoadBalancing> m_pLoadBalancing;
    std::unique_ptr<CTSGroupWizardLinkedApp> m_pLinkedApp;
    std::unique_ptr<CTSGroupWizardPubApp> m_pPubApp;
    std::unique_ptr<CTSGroupWizardOverlayLayout> m_pOverlayLayout;
    std::unique_ptr<CTSGroupWizardCameras> m_pCameras;
};
