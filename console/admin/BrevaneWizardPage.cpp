#include "BrevaneWizardPage.h"

#include "BrevaneConfiguration.h"
#include "Server.h"
#include "UserPrompts.h"
#include "WizardSheet.h"

bool CBrevaneWizardPage::CheckList()
{
    std::string message;
    if (Configuration->Validate(message)) return true;
    UserPrompts().MessageBox(message, "Invalid Corviskline Server configuration", MB_OK);
    return false;
}

bool CBrevaneWizardPage::SaveList()
{
    if (Configuration->Save() == 0) return true;
    const CServer* server = Configuration->GetServer();
    return !server || !server->IsConnected();
}

void CBrevaneWizardPage::SetButtons(unsigned flags)
{
    if (CWizardSheet* sheet = GetParentSheet()) sheet->SetWizardButtons(flags);
}
