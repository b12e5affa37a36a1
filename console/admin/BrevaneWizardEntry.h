#pragma once
// The list wizard's introduction (dialog 211); it loads the list, and Finish here saves it as it
// stands.
#include "BrevaneWizardPage.h"

class CBrevaneWizardEntry final : public CBrevaneWizardPage
{
public:
    CBrevaneWizardEntry();

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnWizardFinish() override;
};
