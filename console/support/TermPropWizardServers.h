#pragma once
// The display-client selection page: the ordered display clients, or terminal servers, that the
// object connects to, as `UseServerGroups` says; in display-client mode each chosen one may get
// settings of its own (the override dialog).
#include "DisplayClientImages.h"
#include "TSGroupSelection.h"
#include "TableIdArray.h"
#include "TermPropWizardPage.h"

class VyxListControl;

class CTermPropWizardServers final : public CTermPropWizardPage
{
public:
    // The caption id is the user wizard's; the terminal wizard passes 0.
    CTermPropWizardServers(int headerTitle, int headerSubTitle, int caption = 0);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override;

    void OnAdd();
    void OnRemove();
    void OnUp();
    void OnDown();
    void OnEditList();
    void OnOverride();

    CTSGroupSelection m_selection;
    CTableIdArray m_chosen;
    CTableIdArray m_available;
    bool m_bDisplayClients = false;

private:
    bool IsUserKind() const;
    std::string ListAttribute() const { return m_bDisplayClients ? "TerminalServerGroup" : "TerminalServer"; }
    void RefreshLists();
    void UpdateControls();
    void UpdateButtons();
    void Move(bool up);
    bool StoreSettings() override;

    CImageList m_images;
    VyxListControl* m_availableList = nullptr;
    VyxListControl* m_chosenList = nullptr;
};
