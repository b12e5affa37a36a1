#pragma once
// The monitor page: how often a terminal checks its servers, how long it waits, how often it
// retries and how long before it returns to its primary server; three presets or custom values.
#include "TermPropWizardPage.h"

class CSpinButtonCtrl;

class CTermPropWizardMonitor final : public CTermPropWizardPage
{
public:
    CTermPropWizardMonitor(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;

    // True for custom values: the edits are open.
    bool DetectPreset();
    void UpdateControls();
    void OnPreset(int radio);
    void OnCustom();
    void OnGroupSetting();
    void ShowPrimaryDelay();

    bool m_bCustom = false;

private:
    void LoadValues();
    bool StoreSettings() override;
    CSpinButtonCtrl* Spin(int id) const;
};
