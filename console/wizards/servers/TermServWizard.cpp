/*
 * Assembles the terminal-server wizard from its pages and supplies their header texts. The
 * constructor creates the pages, hands each the same server and record, and adds them in display
 * order, with the virtual machine page placed right after the introduction when there is one. The
 * pages thus share one record, and what one page stores the next can read.
 */
#include "TermServWizard.h"

#include "HeaderTexts.h"
#include "TermServWizardDataIntervals.h"
#include "TermServWizardEntry.h"
#include "TermServWizardLoadBalance.h"
#include "TermServWizardName.h"
#include "TermServWizardType.h"
#include "TermServWizardVMList.h"
#include "TerminalServerData.h"

#include <vector>

namespace {

// Each page passes a pair of these numbers to its base class, title first and subtitle second; the
// intervals page, for example, uses 209 and 210. A number changed here must change there too.
const HeaderText kServerHeaders[] = {
    {164, "Terminal Server Wizard"},
    {165, "Introduction"},
    {205, "Terminal Server Name"},
    {206, "Enter the Terminal Server Name and Log In information."},
    {207, "Terminal Server Capabilities"},
    {208, "Select the capabilities of this Terminal Server."},
    {209, "Data Gathering"},
    {210, "Enter the Data Gathering intervals."},
    {211, "Evenload Configuration"},
    {212, "Enter the Evenload limits for this Terminal Server."},
    {330, "Virtual Machine Selection"},
    {331, "Select the Virtual Machine to use as a Virtual Terminal Server"},
};

} // namespace

CTermServWizard::CTermServWizard(CServer* server, CTerminalServerData* data, const std::string& caption,
                                 QWidget* parent)
    : CWizardSheet(caption, parent, 0), Server(server), Data(data),
      m_pEntry(std::make_unique<CTermServWizardEntry>()), m_pName(std::make_unique<CTermServWizardName>()),
      m_pType(std::make_unique<CTermServWizardType>()),
      m_pIntervals(std::make_unique<CTermServWizardDataIntervals>()),
      m_pLoad(std::make_unique<CTermServWizardLoadBalance>())
{
    // The row and column checks come first so that a null, empty or untyped record counts as an
    // ordinary server instead of being read.
    const bool virtualServer =
        data && data->GetRowCount() > 0 && data->FindColumn("Type") && data->GetString(0, "Type") == "VirtualServer";
    if (virtualServer) m_pVMList = std::make_unique<CTermServWizardVMList>();
    std::vector<CTermServWizardPage*> pages{m_pEntry.get()};
    if (m_pVMList) pages.push_back(m_pVMList.get());
    // The casts give the braced list a single element type; the loop could not deduce one from
    // four different page pointers.
    for (CTermServWizardPage* page : {static_cast<CTermServWizardPage*>(m_pName.get()),
                                      static_cast<CTermServWizardPage*>(m_pType.get()),
                                      static_cast<CTermServWizardPage*>(m_pIntervals.get()),
                                      static_cast<CTermServWizardPage*>(m_pLoad.get())})
        pages.push_back(page);
    for (CTermServWizardPage* page : pages) {
        // Both pointers are set before AddPage, so a page has its record and server by the time it
        // joins the sheet.
        page->Data = data;
        page->Server = server;
        AddPage(*page);
    }
}

// Defined here because the header just forward-declares the page classes, and unique_ptr needs the
// complete types to delete them.
CTermServWizard::~CTermServWizard() = default;

std::string CTermServWizard::HeaderText(int number) const
{
    return FindHeaderText(kServerHeaders, number);
}
