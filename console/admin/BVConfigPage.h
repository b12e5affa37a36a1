#pragma once
// A page of the server configuration wizard: the settings it edits, its status line (1312) and
// buttons, the write that runs before every Back, Next and Finish, and the save at Finish.
#include "WizardPage.h"

#include <cstdint>
#include <string>

class CBrevaneNodeConfiguration;
class CDlgTemplateBuilder;
class QLineEdit;

class CBVConfigPage : public CWizardPage
{
public:
    // The wizard buttons the page offers besides Finish.
    CBVConfigPage(int dialogId, int headerTitle, int headerSubTitle, unsigned navigation);

    int OnWizardNext() override { return Leave() ? 0 : -1; }
    int OnWizardBack() override { return Leave() ? 0 : -1; }
    // Writes, then saves; a save the server refused keeps the sheet while the connection holds.
    bool OnWizardFinish() override;

    CBrevaneNodeConfiguration* Config = nullptr;

protected:
    // Writes the controls into the settings; false keeps the user on the page.
    virtual bool Leave() { return true; }
    // The status line shows the page's own message, else the settings' one; Finish follows the
    // settings and the page's own checks, Next the page's.
    void ShowStatus(const std::string& own = {}, bool finishAllowed = true, bool nextAllowed = true);
    static void AddStatusLine(CDlgTemplateBuilder& builder);

    std::string Property(const std::string& name) const;
    void SetProperty(const std::string& name, const std::string& value);
    bool Flag(const std::string& name) const { return Property(name) == "1"; }
    void SetFlag(const std::string& name, bool on) { SetProperty(name, on ? "1" : "0"); }

private:
    unsigned m_navigation;
};

// A digits-only edit's number: empty reads 0, a value past the int range reads as that limit.
int64_t DigitsValue(const QLineEdit& edit);
