#pragma once
// The members page: the terminal servers of a terminal-services or workstation display client,
// in their order, chosen from those that offer the client's protocol (and Evenload when the
// client balances its load).
#include "TSGroupWizardPage.h"
#include "TableIdArray.h"
#include "TerminalServerSelection.h"

class CTSGroupWizardServers : public CTSGroupWizardPage
{
public:
    CTSGroupWizardServers(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnWizardFinish() override { return StoreAndFinish(); }

protected:
    void Store() override;
    int NextPage() override;
    bool NextEnabled() override;
    bool FinishAllowed() override { return m_members.GetSize() > 0; }
    std::string PageMessage() override;

private:
    void LoadServers();
    void FillLists();
    void OnAdd();
    void OnRemove();
    void OnMove(bool up);
    void OnEditServerList();
    void TakeMembers();

    CTerminalServerSelection m_selection;
    CTableIdArray m_members;
    CTableIdArray m_available;
};
