#pragma once
// Page 226 of the synchronisation wizard: one source and one or more destinations from the
// management-server list of the wizard's server; Next connects them and checks their versions.
#include "WizardPage.h"

class CSyncData;
class VyxListBox;

class CSynchronizeConfiguration : public CWizardPage
{
public:
    explicit CSynchronizeConfiguration(CSyncData& data);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;

private:
    void UpdateButtons();
    // False, after the box, when a destination runs another server version than the source.
    bool CheckVersions();
    VyxListBox& Sources() const;
    VyxListBox& Destinations() const;

    CSyncData& m_data;
};
