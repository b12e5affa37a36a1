#pragma once
// The capabilities page: the connection types the server offers and whether Evenload display
// clients may use it. Clearing a box that display clients rely on asks first; those clients lose
// the server when the list is saved.
#include "TermServWizardPage.h"

class CTermServWizardType : public CTermServWizardPage
{
public:
    CTermServWizardType();

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;

protected:
    void Store() override;

private:
    void OnClicked(int id);
};
