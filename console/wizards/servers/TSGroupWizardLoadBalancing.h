#pragma once
// The Evenload page: the load-balancing weights and the queue times. Negative values keep Next
// and Finish off with the page's own message.
#include "TSGroupWizardPage.h"

class CTSGroupWizardLoadBalancing : public CTSGroupWizardPage
{
public:
    CTSGroupWizardLoadBalancing(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnWizardFinish() override { return StoreAndFinish(); }

protected:
    void Store() override;
    int NextPage() override;
    int BackPage() override;
    bool NextEnabled() override;
    bool FinishAllowed() override { return PageMessage().empty(); }
    std::string PageMessage() override;
    int StatusLineId() const override;

private:
    void OnInfinite();

    bool m_initialised = false;
};
