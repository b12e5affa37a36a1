/*
 * Saves a camera page's fields whenever the user leaves it, and sets the sheet's buttons from the
 * property table's own check. Next, Back and Finish all go through the virtual Store, so a derived
 * page overrides just that to write its controls back.
 */
#include "CameraPropWizardPage.h"

#include "CameraPropertyTable.h"
#include "QtText.h"
#include "WizardSheet.h"

#include <QLabel>

CCameraPropWizardPage::CCameraPropWizardPage(int dialogId, int headerTitle, int headerSubTitle)
    : CWizardPage(dialogId, headerTitle, headerSubTitle)
{
}

int CCameraPropWizardPage::OnWizardNext()
{
    Store();
    return 0;
}

int CCameraPropWizardPage::OnWizardBack()
{
    Store();
    return 0;
}

bool CCameraPropWizardPage::OnWizardFinish()
{
    Store();
    return true;
}

void CCameraPropWizardPage::SetButtons(bool back, bool next, bool finishCondition, int statusId,
                                       const std::string* message)
{
    std::string text;
    // Without a table the page counts as invalid and text stays empty, so Finish is disabled over
    // a blank status line.
    const bool valid = Table && Table->Validate(text);
    if (auto* status = Item<QLabel>(statusId)) status->setText(ToQ(message ? *message : valid ? std::string() : text));
    unsigned flags = valid && finishCondition ? PSWIZB_FINISH : PSWIZB_DISABLEDFINISH;
    if (back) flags |= PSWIZB_BACK;
    if (next) flags |= PSWIZB_NEXT;
    if (CWizardSheet* sheet = GetParentSheet()) sheet->SetWizardButtons(flags);
}
