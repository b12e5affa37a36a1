#pragma once
// The name page: the object's name, its group, a terminal to copy the settings from, and the
// object's access groups.
#include "TermPropWizardPage.h"

#include <cstdint>
#include <optional>

class CTermPropWizardName final : public CTermPropWizardPage
{
public:
    CTermPropWizardName(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override;
    bool OnWizardFinish() override;

    void OnNameChange();
    void OnCopySettings();
    void OnChangeGroup();
    void OnCopyFrom();
    void OnPermissions();
    void OnGroupSetting();

    // The terminal whose settings are copied when the page is left; -1 for none.
    int64_t m_nCopySourceId = -1;

private:
    void ShowGroupPath(int64_t id, bool includeSelf);
    void UpdatePermissionControls();
    // As StoreOrStay; none when the connection was lost.
    std::optional<int> Store();
    // 1 when the name is refused and the page stays, else 0.
    int StoreOrStay();
};
