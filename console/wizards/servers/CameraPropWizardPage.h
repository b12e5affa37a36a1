#pragma once
// A page of the camera wizard: the property table it edits, the posted buttons and the status
// line showing the last check's text.
#include "WizardPage.h"

#include <string>

class CCameraPropertyTable;
class CServer;

class CCameraPropWizardPage : public CWizardPage
{
public:
    CCameraPropWizardPage(int dialogId, int headerTitle, int headerSubTitle);

    int OnWizardNext() override;
    int OnWizardBack() override;
    bool OnWizardFinish() override;

    CCameraPropertyTable* Table = nullptr;
    CServer* Server = nullptr;

protected:
    virtual void Store() {}
    // Posts the buttons; Finish as the table validates and the extra condition holds. Shows the
    // message, or the check's own text when none is given.
    void SetButtons(bool back, bool next, bool finishCondition, int statusId, const std::string* message = nullptr);
};
