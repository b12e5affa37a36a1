#pragma once
// The hardware page: make and model from the server's capability table, what the table says of
// the model, and the terminal's id (its MAC), shown, edited or cleared.
#include "TermPropWizardPage.h"

class CTermPropWizardHardware final : public CTermPropWizardPage
{
public:
    CTermPropWizardHardware(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;

    void OnMakeChange();
    void OnModelChange();
    void OnClearTerminalId();
    void OnEditTerminalId();

private:
    void SelectManufacturer();
    void FillModels();
    void SelectModel();
    void ShowModelDetails();
    void ShowTerminalId();
    void UpdateHardwareControls();
    bool StoreSettings() override;
    // The terminal's monitor connection is up.
    bool IsRunning() const;
};
