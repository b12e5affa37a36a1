#pragma once
// The Windows client page: the local resources the client redirects into its sessions, how its
// window may be closed and sized, and the session experience it switches off.
#include "TermPropWizardPage.h"

#include <cstdint>
#include <string>

class CTermPropWizardRedirect final : public CTermPropWizardPage
{
public:
    CTermPropWizardRedirect(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardBack() override;

    void LoadSettings();
    void UpdateControls();

    // The experience bits as loaded; bits beyond the four boxes are written back unchanged.
    uint32_t m_experience = 0;

private:
    bool StoreSettings() override;
};
