#pragma once
// The terminal-services page: RDP, Citrix ICA or Citrix Device Services. A change of protocol
// empties the members, which are chosen among the servers of the new protocol.
#include "TSGroupWizardPage.h"

class CTSGroupWizardTerminalServices : public CTSGroupWizardPage
{
public:
    CTSGroupWizardTerminalServices(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnSetActive() override;

protected:
    void Store() override;
    int NextPage() override;
    bool NextEnabled() override;
};
