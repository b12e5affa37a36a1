#pragma once
// The options page: tiling, moving, overlays, the connection and the virtual machine, each
// shown only where the server version and the client's kind allow it.
#include "TSGroupWizardPage.h"

class CTSGroupWizardOptions : public CTSGroupWizardPage
{
public:
    CTSGroupWizardOptions(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;

protected:
    void Store() override;
    int NextPage() override;

private:
    bool m_moveableAllowed = false;
};
