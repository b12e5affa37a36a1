#pragma once
// The terminal-shadow page: which terminals a shadowing terminal may show (all of them, one
// terminal group, or a list of terminals) and whether the shadow is interactive.
#include "DataTable.h"
#include "TSGroupWizardPage.h"
#include "TableIdArray.h"
#include "Tree.h"

class CTSGroupWizardT2TShadow : public CTSGroupWizardPage
{
public:
    CTSGroupWizardT2TShadow(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnWizardFinish() override { return StoreAndFinish(); }

protected:
    void Store() override;
    int NextPage() override;
    int BackPage() override;
    bool NextEnabled() override;

private:
    void LoadTerminals();
    void Show();
    void OnAdd();
    void OnDelete();
    std::string TypeOf(int64_t id) const;

    CTree m_tree;
    // TerminalId, Value (name), NotAllowed, Type.
    CDataTable m_names;
    CTableIdArray m_chosen;
    bool m_allTerminals = true;
    bool m_groupChosen = false;
};
