#pragma once
// The terminal mode page: display clients or terminal servers, Sentrel badge log-in, and more
// than one monitor. The first choice decides which later pages apply and moves the attributes
// that depend on it under its "Group Setting".
#include "TermPropWizardPage.h"

class CTermPropWizardServerGroups final : public CTermPropWizardPage
{
public:
    CTermPropWizardServerGroups(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;
    bool OnWizardFinish() override;

    void OnUseDisplayClients();
    void OnGroupSetting();

    bool m_bUseDisplayClients = false;
    bool m_bUseDisplayClientsOnEntry = false;
    bool m_bMultiMonitorModel = false;

private:
    bool ModelSupportsMultiMonitor() const;
    void UpdateControls();
    bool StoreSettings() override;
    void StoreMultiMonitor();
    void StoreDisplayClients();
};
