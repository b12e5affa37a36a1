#pragma once
// A page of the display-client wizard: the record it edits, its status line, the posted buttons
// and the store that runs before every Next, Back and Finish.
#include "WizardPage.h"

#include <string>

class CDlgTemplateBuilder;
class CServer;
class CTSGroupData;

class CTSGroupWizardPage : public CWizardPage
{
public:
    CTSGroupWizardPage(int dialogId, int headerTitle, int headerSubTitle);

    int OnWizardNext() override;
    int OnWizardBack() override;
    // Stores, then stays (with the reason on the status line) while the client is incomplete.
    bool OnWizardFinish() override;

    CTSGroupData* Data = nullptr;
    CServer* Server = nullptr;

protected:
    virtual void Store() {}
    virtual int NextPage() { return 0; }
    virtual int BackPage() { return 0; }
    virtual bool NextEnabled() { return true; }
    // A page's own condition for Finish beyond the client's completeness.
    virtual bool FinishAllowed() { return true; }
    // A page's own check: its message replaces the client's on the status line.
    virtual std::string PageMessage() { return {}; }
    // The status line's id.
    virtual int StatusLineId() const;
    // Stores and finishes without the completeness test; Finish is disabled while incomplete.
    bool StoreAndFinish();
    // Posts Back, Next as NextEnabled says, and Finish as the client is complete; shows the
    // client's message on the status line.
    void Refresh();
    int ServerVersion() const;
    bool IsKind(const char* kind) const;
    bool IsTerminalServices() const;
    // The status line across the page's foot.
    static void AddStatusLine(CDlgTemplateBuilder& builder);
};
