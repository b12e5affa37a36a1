#pragma once
// The name page of the user wizard: the name, the Sentrel password and its rules, the group the
// object belongs to, a user or group to copy every setting from, and the access groups.
#include "TermPropWizardPage.h"

#include <cstdint>
#include <optional>
#include <string>

class CUserConfiguration;

class CUserPropWizardName final : public CTermPropWizardPage
{
public:
    CUserPropWizardName(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;
    bool OnWizardFinish() override;

    void OnNameChange();
    void OnPasswordChange();
    void OnPasswordOptions();
    void OnPermissionsGroupSetting();
    void OnChangeGroup();
    void OnCopySettings();
    void OnCopyFrom();
    void OnPermissions();

    // The user or group whose settings are copied when the page is left; -1 for none.
    int64_t m_nCopySourceId = -1;

private:
    CUserConfiguration* User() const;
    void ShowGroupPath(int64_t id, bool includeSelf);
    void Refresh();
    void UpdateButtons();
    // The page's checks and stores: 1 when a check keeps the page, else 0; none when the
    // connection was lost and the sheet ended.
    std::optional<int> Store();
    int StoreOrStay();
    // False, with the server's verdict shown, when a changed password breaks the rules.
    bool CheckPassword(const std::string& password);
    void StorePassword(const std::string& password);

    // The object's own password as loaded, scrambled, or the one stored since.
    std::string m_strStoredPassword;
    bool m_bMismatch = false;
    // Quiet while the page fills its controls.
    bool m_bInitialised = false;
};
