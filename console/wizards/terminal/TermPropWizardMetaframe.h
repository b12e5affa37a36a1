#pragma once
// The ICA page: the encryption level of Citrix ICA and whether the terminal runs a published
// application instead of a server desktop.
#include "TermPropWizardPage.h"

#include <string>

class CTermPropWizardMetaframe final : public CTermPropWizardPage
{
public:
    CTermPropWizardMetaframe(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override;

    void SelectEncryption();

    // "YES" or "NO", following the radio buttons until the page stores it.
    std::string m_strUsePublishedApp;

private:
    void UpdateControls();
    bool StoreSettings() override;
};
