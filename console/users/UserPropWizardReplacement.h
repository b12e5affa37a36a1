#pragma once
// The replacement page of the unknown-badge wizard: the new card number may go to an existing
// user, who is then edited instead of a new one.
#include "DataTable.h"
#include "TermPropWizardPage.h"
#include "Tree.h"

#include <cstdint>

class CUserPropWizardReplacement final : public CTermPropWizardPage
{
public:
    CUserPropWizardReplacement(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;
    bool OnWizardFinish() override;

    void OnAssign();
    // True when the configuration object now stands for the chosen user, locked by this console.
    bool ApplyReplacement();

    // Names of every user and group, "NotAllowed" 1 for all but users.
    CDataTable m_names;
    // The groups and the users that may take the card (none that is logged in).
    CTree m_tree;
    int64_t m_nReplaceId = -1;

private:
    void UpdateButtons();
    bool m_bReplaced = false;
};
