#pragma once
// "Corviskline Server List": the management-server list of a server, as an ordered list or as
// two automatically synchronised servers, saved by the wizard itself when it finishes.
#include "WizardSheet.h"

#include <memory>
#include <string>

class CBrevaneConfiguration;
class CBrevaneWizardAutoSync;
class CBrevaneWizardEntry;
class CBrevaneWizardGeneral;
class CBrevaneWizardTSList;
class CServer;

class CBrevaneWizard : public CWizardSheet
{
public:
    // The configuration is the caller's.
    CBrevaneWizard(CServer* server, CBrevaneConfiguration* configuration, const std::string& caption, QWidget* parent);
    ~CBrevaneWizard() override;

    std::string HeaderText(int number) const override;

    CBrevaneConfiguration* Configuration;
    std::unique_ptr<CBrevaneWizardEntry> m_pEntry;
    std::unique_ptr<CBrevaneWizardGeneral> m_pGeneral;
    std::unique_ptr<CBrevaneWizardTSList> m_pList;
    std::unique_ptr<CBrevaneWizardAutoSync> m_pAutoSync;
};
