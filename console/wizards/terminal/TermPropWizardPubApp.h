#pragma once
// The published-application page: the application an ICA terminal runs and the ICA browser that
// finds it.
#include "TermPropWizardPage.h"

class CTermPropWizardPubApp final : public CTermPropWizardPage
{
public:
    CTermPropWizardPubApp(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;

    void OnAppNameChange();
    void UpdateButtons();

private:
    bool StoreSettings() override;
};
