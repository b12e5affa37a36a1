#pragma once
// The name servers in order of use, the domain and the search domain (dialog 202).
#include "WizardPage.h"

class CDNSConfiguration;
class VyxListControl;

class CDNSWizardDomain final : public CWizardPage
{
public:
    CDNSWizardDomain();

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardBack() override { return 0; }
    bool OnWizardFinish() override;

    void OnAdd();
    void OnEdit();
    void OnReadHostSettings();

    CDNSConfiguration* Configuration = nullptr;

private:
    void Refresh();
    VyxListControl& List() const;
};
