/*
 * Moves the automatic-synchronization choice between the check box and the shared Configuration:
 * showing the page reads it, and leaving by Next, Back or Finish stores it first.
 */
#include "BrevaneWizardGeneral.h"

#include "AdminIds.h"
#include "BrevaneConfiguration.h"
#include "DlgTemplateBuilder.h"
#include "WizardSheet.h"

#include <QCheckBox>
#include <QLabel>

CBrevaneWizardGeneral::CBrevaneWizardGeneral() : CBrevaneWizardPage(IDD_BREVANE_GENERAL, 312, 313) {}

void CBrevaneWizardGeneral::BuildControls(CDlgTemplateBuilder& builder)
{
    auto* text = static_cast<QLabel*>(builder.AddStatic(
        "With Automatic Synchronization, a primary and a secondary Corviskline Server keep the same configuration. "
        "Without it, terminals try the Corviskline Servers of the list in turn.",
        0, QRect(14, 8, 290, 30), -1));
    text->setWordWrap(true);
    builder.AddButton("Automatic Synchronization", BS_AUTOCHECKBOX, QRect(14, 48, 200, 10), IDC_AUTO_SYNC);
}

void CBrevaneWizardGeneral::OnSetActive()
{
    Item<QCheckBox>(IDC_AUTO_SYNC)->setChecked(Configuration->AutoSync);
    SetButtons(PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_FINISH);
}

void CBrevaneWizardGeneral::Store() { Configuration->AutoSync = Item<QCheckBox>(IDC_AUTO_SYNC)->isChecked(); }

int CBrevaneWizardGeneral::OnWizardNext()
{
    Store();
    // The stored choice picks the branch: checked leads to the automatic-synchronization page,
    // unchecked to the ordered list.
    return Configuration->AutoSync ? IDD_BREVANE_AUTOSYNC : IDD_BREVANE_TS_LIST;
}

int CBrevaneWizardGeneral::OnWizardBack()
{
    Store();
    return 0;
}

bool CBrevaneWizardGeneral::OnWizardFinish()
{
    Store();
    // Store comes first so that CheckList judges the current choice; a failed check stops before
    // anything is saved.
    return CheckList() && SaveList();
}
