#pragma once
// The terminal options page: replacement at the terminal, the schedule, terminal effects and
// status messages, and shadowing, each with its own "Group Setting".
#include "TermPropWizardPage.h"

class CTermPropWizardTerminalOptions final : public CTermPropWizardPage
{
public:
    CTermPropWizardTerminalOptions(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardBack() override;

    void OnReplaceableChange();
    void UpdateControls();
    void OnSchedule();

private:
    bool StoreSettings() override;
};
