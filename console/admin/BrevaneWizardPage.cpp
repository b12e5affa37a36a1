/*
 * Gives the list wizard's pages their shared check, save and button steps, with Configuration as
 * the common state.
 */
#include "BrevaneWizardPage.h"

#include "BrevaneConfiguration.h"
#include "SaveAtFinish.h"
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
    return ClosesAfterSave(Configuration->Save(), Configuration->GetServer());
}

void CBrevaneWizardPage::SetButtons(unsigned flags)
{
    // Without a parent sheet there are no buttons to set, so nothing happens.
    if (CWizardSheet* sheet = GetParentSheet()) sheet->SetWizardButtons(flags);
}
