#pragma once
// The data-gathering page: how often the server's monitor reads the Evenload data, the processes
// and the sessions, as one of three presets or custom values.
#include "TermServWizardPage.h"

#include <string>

class CTermServWizardDataIntervals : public CTermServWizardPage
{
public:
    CTermServWizardDataIntervals();

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;

protected:
    void Store() override;
    int NextPage() override;

private:
    void Classify();
    void Validate();
    // Empty when the three values are in range.
    std::string RangeMessage() const;

    bool m_custom = false;
    bool m_initialised = false;
};
