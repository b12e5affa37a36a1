#pragma once
// The load page: the Evenload limits of the server (CPU and memory percent, sessions).
#include "TermServWizardPage.h"

class CTermServWizardLoadBalance : public CTermServWizardPage
{
public:
    CTermServWizardLoadBalance();

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnSetActive() override;

protected:
    void Store() override;
};
