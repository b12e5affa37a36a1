#pragma once
// The hotkeys page: the keys that step between display clients, switch to the Fallomir failover,
// tile and open the main menu, each chosen in the hotkey picker, which refuses a key another
// hotkey of the page already has.
#include "TermPropWizardPage.h"

class CSelectHotkeys;

class CTermPropWizardHotkeys final : public CTermPropWizardPage
{
public:
    // The caption id is the user wizard's; the terminal wizard passes 0.
    CTermPropWizardHotkeys(int headerTitle, int headerSubTitle, int caption = 0);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardBack() override;

    void UpdateControls();
    void ChangeFallomirHotkey();
    void ChangeDisplayClientHotkeys();
    void ChangeTileHotkey();
    void ChangeMainMenuHotkey();

    int m_nFallomirCode = 0;
    int m_nFallomirState = 0;
    int m_nNextCode = 0;
    int m_nPrevCode = 0;
    int m_nGroupState = 0;
    int m_nMainMenuCode = 0;
    int m_nMainMenuState = 0;
    int m_nTileCode = 0;
    int m_nTileState = 0;

private:
    bool IsUserKind() const;
    bool TilingAvailable() const;
    void LoadHotkeys();
    bool StoreSettings() override;
    // Runs the picker until a choice collides with none of the tests or the user cancels; the
    // test gives the message of the first collision, or "" for none. True after an accepted choice.
    bool RunPicker(CSelectHotkeys& picker, const std::function<std::string(const CSelectHotkeys&)>& collision);
};
