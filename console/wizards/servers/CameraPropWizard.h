#pragma once
// The camera wizard: name, credentials and model options of an IP camera, or the name alone of a
// camera group, on a property table its caller loaded. At 12325 the caller saves the table.
#include "WizardSheet.h"

#include <memory>
#include <string>

class CCameraPropertyTable;
class CCameraPropWizardAuth;
class CCameraPropWizardName;
class CCameraPropWizardOptions;
class CServer;

class CCameraPropWizard : public CWizardSheet
{
public:
    // Kind 1 or 4 is a camera (three pages); any other kind a camera group (the name page).
    CCameraPropWizard(const std::string& caption, QWidget* parent, int kind);
    ~CCameraPropWizard() override;

    // Set before DoModal; handed to every page at initialisation.
    void SetPropertyTable(CServer* server, CCameraPropertyTable* table);
    std::string HeaderText(int number) const override;
    void OnInitDialog() override;

    CServer* Server = nullptr;
    CCameraPropertyTable* Table = nullptr;
    std::unique_ptr<CCameraPropWizardName> m_pName;
    std::unique_ptr<CCameraPropWizardAuth> m_pAuth;
    std::unique_ptr<CCameraPropWizardOptions> m_pOptions;
};
