#pragma once
// The two automatically synchronised servers, primary and secondary (dialog 655); list rows past
// the second are dropped when the page first shows.
#include "BrevaneWizardPage.h"

#include <cstdint>
#include <vector>

class QWidget;

class CBrevaneWizardAutoSync final : public CBrevaneWizardPage
{
public:
    CBrevaneWizardAutoSync();

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardBack() override;
    bool OnWizardFinish() override;

    // Row 0 for the primary, 1 for the secondary.
    void OnEdit(int64_t row);

private:
    void FillLabels();

    // The captions of the two address labels, hidden with them.
    std::vector<QWidget*> m_addressCaptions;
};
