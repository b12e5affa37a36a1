#pragma once
// The Citrix ICA page: the ICA browser address, the encryption level and an optional published
// application of a "METAFRAME" display client.
#include "TSGroupWizardPage.h"

class CTSGroupWizardPubApp : public CTSGroupWizardPage
{
public:
    CTSGroupWizardPubApp(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnWizardFinish() override { return StoreAndFinish(); }

protected:
    void Store() override;
    int NextPage() override;
    int BackPage() override;
    bool NextEnabled() override;
    int StatusLineId() const override { return 0; }

private:
    void ApplyEnableRule();
};
