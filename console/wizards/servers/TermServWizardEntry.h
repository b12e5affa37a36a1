#pragma once
// The introduction page: what the wizard does and when the address is needed.
#include "TermServWizardPage.h"

class CTermServWizardEntry : public CTermServWizardPage
{
public:
    CTermServWizardEntry();

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnSetActive() override;
};
