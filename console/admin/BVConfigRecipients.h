#pragma once
// Who receives the event notifications (dialog 348): the mail server, the return address, the
// e-mail addresses and the terminals that show the messages.
#include "BVConfigPage.h"
#include "DataTable.h"
#include "TableIdArray.h"
#include "Tree.h"

class CBVConfigRecipients final : public CBVConfigPage
{
public:
    CBVConfigRecipients();

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;

    void OnAddEmail();
    void OnDeleteEmail();
    void OnEditEmails();
    void OnAddTerminal();
    void OnDeleteTerminal();

    CTableIdArray m_terminals;
    // TerminalId, Value (name) and NotAllowed (1 for groups) of every terminal and group.
    CDataTable m_names;
    CTree m_tree;

private:
    bool Leave() override;
    void UpdateStatus();
    void AddTerminalItem(int64_t id);
};
