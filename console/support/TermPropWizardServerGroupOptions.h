#pragma once
// The terminal interface options page: the display-client selector, switching display clients at
// the screen edge, tiling, and the group flags of these and of the main-menu options, whose
// details the selector, tile and main-menu dialogs edit.
#include "TermPropWizardPage.h"

class CTermPropWizardServerGroupOptions final : public CTermPropWizardPage
{
public:
    // The caption id is the user wizard's; the terminal wizard passes 0.
    CTermPropWizardServerGroupOptions(int headerTitle, int headerSubTitle, int caption = 0);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override;

    void UpdateControls();
    void OnSelectorOptions();
    void OnTilingOptions();
    void OnMainMenuOptions();

private:
    bool IsUserKind() const;
    bool ShowsSelectionOptions() const;
    bool ShowsMainMenu() const;
    void LoadSettings();
    bool StoreSettings() override;
};
