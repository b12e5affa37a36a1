#pragma once
// The connection type page: Citrix ICA with published applications, Citrix device services or
// RDP, for a terminal that does not use display clients.
#include "TermPropWizardPage.h"

#include <string>

class CTermPropWizardConnection final : public CTermPropWizardPage
{
public:
    CTermPropWizardConnection(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;

    void OnCitrixIca();
    void OnDeviceServices();
    void OnRdp();
    void OnGroupSetting();

    std::string m_strConnectionType;
    bool m_bUseMetaframe = false;
    // A choice changed the pair since the page was shown.
    bool m_bModified = false;

private:
    void LoadConnectionType();
    void ShowConnectionType();
    void UpdateGroupControls();
    void Choose(const std::string& type, bool useMetaframe);
    bool StoreSettings() override;
};
