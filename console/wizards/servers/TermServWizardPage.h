#pragma once
// A page of the terminal-server wizard: the record it edits (row 0 by column name), the store that
// runs before every Next, Back and Finish, and the posted buttons.
#include "WizardPage.h"

#include <string>

class CServer;
class CTerminalServerData;

class CTermServWizardPage : public CWizardPage
{
public:
    CTermServWizardPage(int dialogId, int headerTitle, int headerSubTitle);

    int OnWizardNext() override;
    int OnWizardBack() override;
    bool OnWizardFinish() override;

    CTerminalServerData* Data = nullptr;
    CServer* Server = nullptr;

protected:
    virtual void Store() {}
    virtual int NextPage() { return 0; }
    // Posts Back (when offered), Next as asked, and Finish as the record is valid and the extra
    // condition holds.
    void SetButtons(bool back, bool next, bool finishCondition = true);
    bool IsValid() const;

    std::string Text(const char* column) const;
    void SetText(const char* column, const std::string& value);
    // Stored values that are no numbers read 0.
    int64_t Integer(const char* column) const;
    void SetInteger(const char* column, int64_t value);
    double Real(const char* column) const;
    void SetReal(const char* column, double value);
};
