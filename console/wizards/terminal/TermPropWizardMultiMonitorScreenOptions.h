#pragma once
// The screen options page: per screen, whether display clients may move to and from it and
// which of its monitors is the main one; its buttons open the screen's selection options.
#include "TermPropWizardPage.h"

class CTermPropWizardMultiMonitorScreenOptions final : public CTermPropWizardPage
{
public:
    CTermPropWizardMultiMonitorScreenOptions(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override;

    // Screens are numbered 1 to 5.
    void OnSelectionOptions(int screen);
    void UpdateControls();

private:
    bool StoreSettings() override;
};
