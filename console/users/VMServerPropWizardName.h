#pragma once
// The page of dialog 343: the vCenter server's name, its address (unless a name server resolves
// it), and the log-in user and password. The password is stored only in its encrypted hex form.
#include "WizardPage.h"

#include <string>

class CVMServerPropertyTable;

class CVMServerPropWizardName : public CWizardPage
{
public:
    explicit CVMServerPropWizardName(CVMServerPropertyTable& record);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override;
    bool OnWizardFinish() override;

    void OnDiscover();
    void SaveControls();
    void UpdateButtons();

private:
    CVMServerPropertyTable& m_record;
    bool m_askAddress = true;
    bool m_loading = true;
    // The `Password` value as loaded or as last encrypted here.
    std::string m_storedPassword;
};
