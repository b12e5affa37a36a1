/*
 * Binds both pages to one configuration owned by the caller, so what one page changes is seen by
 * the other. The pages save through SaveDNSAtFinish, which lets the save's result and the
 * connection decide whether the sheet closes.
 */
#include "DNSWizard.h"

#include "DNSConfiguration.h"
#include "DNSWizardDomain.h"
#include "DNSWizardEntry.h"
#include "HeaderTexts.h"
#include "SaveAtFinish.h"

namespace {

const HeaderText kHeaders[] = {
    {160, "Domain Name Server Wizard"},
    {161, "Introduction"},
    {162, "Domain Name Server Configuration"},
    {163, "Enter the list of DNS servers on your network and your domain information."},
};

} // namespace

CDNSWizard::CDNSWizard(CServer* server, CDNSConfiguration* configuration, const std::string& caption, QWidget* parent)
    : CWizardSheet(caption, parent, 0), m_pEntry(std::make_unique<CDNSWizardEntry>()),
      m_pDomain(std::make_unique<CDNSWizardDomain>())
{
    // The server must be set first, since Load reads through it.
    configuration->SetServer(server);
    configuration->Load();
    m_pEntry->Configuration = configuration;
    m_pDomain->Configuration = configuration;
    AddPage(*m_pEntry);
    AddPage(*m_pDomain);
}

CDNSWizard::~CDNSWizard() = default;

std::string CDNSWizard::HeaderText(int number) const { return FindHeaderText(kHeaders, number); }

bool SaveDNSAtFinish(CDNSConfiguration& configuration)
{
    return ClosesAfterSave(configuration.Save(), configuration.GetServer());
}
