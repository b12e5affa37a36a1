#pragma once
// The DNS wizard's first page (dialog 201): with or without name servers.
#include "WizardPage.h"

class CDNSConfiguration;

class CDNSWizardEntry final : public CWizardPage
{
public:
    CDNSWizardEntry();

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnWizardFinish() override;

    CDNSConfiguration* Configuration = nullptr;

private:
    void OnChoice(bool usesDNS);
    void SetButtons();
};
