#pragma once
// The ordered management-server list (dialog 212): add, edit, remove and reorder; the order is
// the servers' `Priority`.
#include "BrevaneWizardPage.h"

class VyxIndexedListControl;

class CBrevaneWizardTSList final : public CBrevaneWizardPage
{
public:
    CBrevaneWizardTSList();

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardBack() override;
    bool OnWizardFinish() override;

    void OnAdd();
    void OnEdit();
    void OnRemove();

private:
    VyxIndexedListControl& List() const;
    // `Priority` 0, 1, 2 ... in the order of the items.
    void StorePriorities();
    void EditServer(int item);
};
