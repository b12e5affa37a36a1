#pragma once
// The options page, the last of the user wizard: log-in and log-out behaviour, the user's
// schedule, terminal effects and shadowing, each with the group setting a group may impose.
#include "TermPropWizardPage.h"

class CUserPropWizardOptions final : public CTermPropWizardPage
{
public:
    CUserPropWizardOptions(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;

    void OnSchedule();

private:
    bool StoreSettings() override;
    void Refresh();
};
