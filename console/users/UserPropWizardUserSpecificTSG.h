#pragma once
// The display-client selection page: whether a user (or a group's users) gets display clients of
// its own on top of those of the terminal's configuration. "No" skips the display-client pages.
#include "TermPropWizardPage.h"

class CUserPropWizardUserSpecificTSG final : public CTermPropWizardPage
{
public:
    CUserPropWizardUserSpecificTSG(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;

private:
    bool StoreSettings() override;
    void Refresh();
};
