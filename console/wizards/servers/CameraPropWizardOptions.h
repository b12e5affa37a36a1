#pragma once
// The camera model's own options, one labelled control per option, included or left out as a
// whole.
#include "CameraPropWizardPage.h"

#include <string>
#include <vector>

class CCameraPropWizardOptions : public CCameraPropWizardPage
{
public:
    CCameraPropWizardOptions(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;

protected:
    void Store() override;

private:
    void UpdateButtons();
    // By model option row: the list entry showing it, or -1 for an option without a control.
    std::vector<int> m_entries;
};
