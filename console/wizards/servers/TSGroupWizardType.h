#pragma once
// The type page: Evenload, Pellicor, Enforce Primary, Fallomir and Allow Auto-Login. Evenload
// and Pellicor store at each click, since they decide the pages that follow.
#include "TSGroupWizardPage.h"

class CTSGroupWizardType : public CTSGroupWizardPage
{
public:
    CTSGroupWizardType(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;

protected:
    void Store() override;
    int NextPage() override;
    int BackPage() override;
    bool NextEnabled() override;

private:
    void ApplyEnableRules();
};
