#pragma once
// The badge page: the card, badge or other device a user logs in with, and whether the password
// is asked for even then.
#include "TermPropWizardPage.h"

class CUserPropWizardDeviceInfo final : public CTermPropWizardPage
{
public:
    CUserPropWizardDeviceInfo(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;

private:
    bool StoreSettings() override;
    void EnableBadgeControls();
};
