/*
 * Assembles the server configuration wizard: it creates the pages, gives them one shared
 * Configuration and adds them in the order the user steps through. The pages edit that object
 * through their Config pointer, so one page can read what another has stored, as the replacement
 * page does with AllowUnknown. Header texts are looked up by the numbers that the pages pass to
 * their base constructor.
 */
#include "BVConfigWizard.h"

#include "BVConfigEntry.h"
#include "BVConfigLogging.h"
#include "BVConfigMessages.h"
#include "BVConfigMulticast.h"
#include "BVConfigRecipients.h"
#include "BVConfigReplacement.h"
#include "BVConfigSchedule.h"
#include "BVConfigSecurity.h"
#include "BVConfigShadow.h"
#include "BVConfigUnknownTerm.h"
#include "HeaderTexts.h"

namespace {

// Pages refer to these by number, a short title and then a longer line: the recipients page passes
// 229 and 230. Renumbering an entry means changing that page's constructor too.
const HeaderText kHeaders[] = {
    {221, "Corviskline Server Configuration Wizard"},
    {222, "Introduction"},
    {223, "Terminal Replacement"},
    {224, "Select whether replacement of offline terminals is allowed on this Corviskline Server."},
    {225, "Event Selection"},
    {226, "Select the events that will generate e-mails or Windows messages."},
    {227, "Unknown Terminals"},
    {228, "Choose whether unknown terminals are to be allowed to connect to this Corviskline Server."},
    {229, "E-mail or Windows Message Recipients"},
    {230, "Enter the e-mail addresses to receive e-mails, and select the terminals that will receive Windows "
          "messages."},
    {231, "Multicast Configuration"},
    {232, "Select the options for Multicast."},
    {265, "Historical Logging"},
    {266, "Select the items to log and how long to maintain the logged information."},
    {272, "Corviskline Security Groups"},
    {273, "Assign access to Corviskline functions for Windows User Groups."},
    {292, "System Schedule"},
    {293, "Edit the system schedule"},
    {308, "Shadow Configuration"},
    {309, "Select the shadow port "},
};

} // namespace

CBVConfigWizard::CBVConfigWizard(CServer* server, const std::string& caption, QWidget* parent)
    : CWizardSheet(caption, parent, 0), m_pEntry(std::make_unique<CBVConfigEntry>()),
      m_pUnknownTerm(std::make_unique<CBVConfigUnknownTerm>()),
      m_pReplacement(std::make_unique<CBVConfigReplacement>()), m_pLogging(std::make_unique<CBVConfigLogging>()),
      m_pSchedule(std::make_unique<CBVConfigSchedule>()), m_pSecurity(std::make_unique<CBVConfigSecurity>()),
      m_pMessages(std::make_unique<CBVConfigMessages>()), m_pRecipients(std::make_unique<CBVConfigRecipients>()),
      m_pMulticast(std::make_unique<CBVConfigMulticast>()), m_pShadow(std::make_unique<CBVConfigShadow>())
{
    // The server is set before a page is attached, since pages ask Config for it, for example in
    // OnInitDialog.
    Configuration.SetServer(server);
    // The casts give the braced list one element type, which the loop needs. Its order is the page
    // order.
    for (CBVConfigPage* page :
         {static_cast<CBVConfigPage*>(m_pEntry.get()), static_cast<CBVConfigPage*>(m_pUnknownTerm.get()),
          static_cast<CBVConfigPage*>(m_pReplacement.get()), static_cast<CBVConfigPage*>(m_pLogging.get()),
          static_cast<CBVConfigPage*>(m_pSchedule.get()), static_cast<CBVConfigPage*>(m_pSecurity.get()),
          static_cast<CBVConfigPage*>(m_pMessages.get()), static_cast<CBVConfigPage*>(m_pRecipients.get()),
          static_cast<CBVConfigPage*>(m_pMulticast.get()), static_cast<CBVConfigPage*>(m_pShadow.get())}) {
        // Config is set before AddPage, so no page joins the sheet without it.
        page->Config = &Configuration;
        AddPage(*page);
    }
}

// Defaulted here, where the page classes are complete, because unique_ptr needs the full type to
// delete a page.
CBVConfigWizard::~CBVConfigWizard() = default;

std::string CBVConfigWizard::HeaderText(int number) const { return FindHeaderText(kHeaders, number); }
