#pragma once
// A page of the management-server list wizard: the list it edits and the finishing steps they
// share.
#include "WizardPage.h"

class CBrevaneConfiguration;

class CBrevaneWizardPage : public CWizardPage
{
public:
    using CWizardPage::CWizardPage;

    CBrevaneConfiguration* Configuration = nullptr;

protected:
    // False, after the box, when the list breaks the auto-sync rule.
    bool CheckList();
    // Saves the list: true closes the sheet. A save the server refused keeps the sheet and its
    // edits; only a lost connection closes it.
    bool SaveList();
    void SetButtons(unsigned flags);
};
