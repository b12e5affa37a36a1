#pragma once
// A page of the terminal wizard: it edits the sheet's configuration object, which the sheet
// links before the page's window exists, and saves it at Finish. Cancel ends the edit.
#include "WizardPage.h"

#include <functional>
#include <string>

class CComSqlQuery;
class CDataTable;
class CNodeConfiguration;
class CRectEx;
class CServer;
class CWizardSheet;

// "YES" or "NO", as the configuration stores a flag.
const char* YesNo(bool on);
// Writes the value under the attribute's own group flag.
void SetKeepingFlag(CNodeConfiguration& config, const std::string& attribute, const std::string& value);
// A numbered attribute's name: ("Screen", 2, "_Width") gives "Screen2_Width".
std::string NumberedAttribute(const char* prefix, int number, const char* suffix);
// The stored rectangle of a screen (1-5); false when it leaves the 32-bit coordinates.
bool StoredScreenRect(const CNodeConfiguration& config, int screen, CRectEx& rect);

class CTermPropWizardPage : public CWizardPage
{
public:
    using CWizardPage::CWizardPage;

    // Store, then the neighbour page; Finish stores, then saves.
    int OnWizardNext() override;
    int OnWizardBack() override;
    bool OnWizardFinish() override;
    void OnCancel() override;

    CWizardSheet* m_pWizard = nullptr;
    CNodeConfiguration* m_pConfig = nullptr;

protected:
    // Writes the page's controls into the configuration object; false when the connection was
    // lost meanwhile.
    virtual bool StoreSettings() { return true; }
    // Saves the whole object; true lets the sheet close with Finish.
    bool SaveConfiguration();
    // Runs a store step; when it loses the server connection the page ends the sheet with 0 and
    // says so, and the result is false.
    bool StoreKeepingConnection(const std::function<void()>& store);
    int Kind() const;
    bool IsGroup() const;
    CServer* Server() const;
    int ServerVersion() const;
    // The most monitors the object's model drives: the largest `MAX_MONITORS` capability, 1 without one.
    int ModelMaxMonitors() const;
    // The rows of a statement on the object's server; false, with no rows, without a server.
    bool Query(CComSqlQuery& query, CDataTable& result) const;
};
