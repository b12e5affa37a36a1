#pragma once
// The replacement page: the new hardware may take over an existing terminal, which keeps its
// id, name, group and settings and gets the new MAC and model.
#include "DataTable.h"
#include "TermPropWizardPage.h"
#include "Tree.h"

#include <cstdint>

class CTermPropWizardReplacement final : public CTermPropWizardPage
{
public:
    CTermPropWizardReplacement(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;
    bool OnWizardFinish() override;

    void OnReplaceCheck();
    void OnChooseTerminal();
    // True when the configuration object now stands for the replaced terminal.
    bool ApplyReplacement();

    // Names of every terminal and group, "NotAllowed" 1 for all but terminals.
    CDataTable m_names;
    // The groups and the terminals that may be replaced (none that runs).
    CTree m_tree;
    int64_t m_nReplaceId = -1;
};
