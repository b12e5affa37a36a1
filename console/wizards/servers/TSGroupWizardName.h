#pragma once
// The name page: the client's name, its kind (chosen only for a new client) and its access groups.
#include "TSGroupWizardPage.h"

class CTSGroupWizardName : public CTSGroupWizardPage
{
public:
    CTSGroupWizardName(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;

protected:
    void Store() override;
    bool NextEnabled() override;

private:
    void OnPermissions();
};
