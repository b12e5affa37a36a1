#pragma once
// Page 314 of the synchronisation wizard: the source and the connected destinations a Finish
// synchronises.
#include "WizardPage.h"

class CSyncData;

class CSynchronizePreview : public CWizardPage
{
public:
    explicit CSynchronizePreview(CSyncData& data);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnSetActive() override;

private:
    CSyncData& m_data;
};
