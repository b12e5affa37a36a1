#pragma once
// "DNS Configuration": whether the server's terminals use name servers, and which, in order,
// with the domain and search domain; written when the user finishes.
#include "WizardSheet.h"

#include <memory>
#include <string>

class CDNSConfiguration;
class CDNSWizardDomain;
class CDNSWizardEntry;
class CServer;

class CDNSWizard : public CWizardSheet
{
public:
    // Binds the caller's configuration to the server and loads it again.
    CDNSWizard(CServer* server, CDNSConfiguration* configuration, const std::string& caption, QWidget* parent);
    ~CDNSWizard() override;

    std::string HeaderText(int number) const override;

    std::unique_ptr<CDNSWizardEntry> m_pEntry;
    std::unique_ptr<CDNSWizardDomain> m_pDomain;
};

// Saves the configuration at a Finish: true closes the sheet. A save the server refused keeps it
// open with its edits; only a lost connection closes it.
bool SaveDNSAtFinish(CDNSConfiguration& configuration);
