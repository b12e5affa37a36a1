#pragma once
// The Citrix ICA page: the ICA browser address, the encryption level and an optional published
// application of a "METAFRAME" display client.
#include "TSGroupWizardPage.h"

class CTSGroupWizardPubApp : public CTSGroupWizardPage
{
public:
    CTSGroupWizardPubApp(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnWizardFinish() override { return StoreAndFinish(); }

protected:
    void Store() override;
    int NextPage() override;
    int BackPage() override;
    bool NextEnabled() override;
    int StatusLineId() const override { return 0; }

private:
    void ApplyEnableRule();
};

// The encryption levels in the list's order.
inline constexpr const char* kEncryptionLevels[] = {"Basic", "RC5 (128 bit - Login Only)", "RC5 (40 bit)",
                                                    "RC5 (56 bit)", "RC5 (128 bit)"};
// The first level that begins with the text (ignoring case), else 0 ("Basic").
int FindEncryptionLevel(const std::string& text);
