#pragma once
// The choice between an ordered list and automatic synchronisation (dialog 656).
#include "BrevaneWizardPage.h"

class CBrevaneWizardGeneral final : public CBrevaneWizardPage
{
public:
    CBrevaneWizardGeneral();

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnSetActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override;
    bool OnWizardFinish() override;

private:
    void Store();
};
