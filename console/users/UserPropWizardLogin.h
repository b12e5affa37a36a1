#pragma once
// The Windows log-in page: the Windows account a user's terminal-services sessions log in with,
// its password kept scrambled; a group may only decide whether its users' own settings apply.
#include "TermPropWizardPage.h"

#include <string>

class CUserPropWizardLogin final : public CTermPropWizardPage
{
public:
    CUserPropWizardLogin(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;

    // The Windows password as stored: scrambled, so an untouched edit is recognised.
    std::string m_strStoredPassword;
    bool m_bMismatch = false;

private:
    bool StoreSettings() override;
    void EnableControls();
    void OnPasswordChange();
    void UpdateButtons();
};
