#pragma once
// The page of the users folder: how many users there are and are logged in, who logged in last
// and longest ago, and the events of every user.
#include "SummaryViewPage.h"

class UsersViewPage : public SummaryViewPage
{
public:
    UsersViewPage();

    int SetupColumns(int tab, CServer* server, const TREEITEMDATA* item) override;
    void FillTab(CServer* server, const TREEITEMDATA* item) override;
    void EnterTab(int tab, CServer* server, const TREEITEMDATA* item) override;

private:
    void FillSummary(CServer& server);
};
