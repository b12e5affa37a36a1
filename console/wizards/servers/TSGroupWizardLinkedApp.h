#pragma once
// The Pellicor page: the linked application's program, its command-line options and its folder.
#include "TSGroupWizardPage.h"

class CTSGroupWizardLinkedApp : public CTSGroupWizardPage
{
public:
    CTSGroupWizardLinkedApp(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnWizardFinish() override { return StoreAndFinish(); }

protected:
    void Store() override;
    int NextPage() override;
    int BackPage() override;
    bool NextEnabled() override;

private:
    // Set while the page fills its edits, and until its first show.
    bool m_filling = true;
};
