#pragma once
// The camera's credentials and custom URL. The password is kept only scrambled; untouched
// fields keep the stored form as it is.
#include "CameraPropWizardPage.h"

#include <string>
#include <utility>

class CCameraPropWizardAuth : public CCameraPropWizardPage
{
public:
    CCameraPropWizardAuth(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;

protected:
    void Store() override;

private:
    void UpdateButtons();

    std::string m_storedPassword;
    bool m_mismatch = false;
};
