/*
 * Assembles the display-client sheet from eleven pages that all edit one record. The constructor
 * creates the pages with their header numbers, hands each the same record and server, and adds
 * them in the order the sheet keeps. The pages share no state through the sheet itself: what one
 * page writes to the record is what a later one reads. Header numbers are turned into text through
 * the table in this file.
 */
#include "TSGroupWizard.h"

#include "HeaderTexts.h"
#include "TSGroupWizardName.h"
#include "TSGroupWizardOptions.h"
#include "TSGroupWizardTerminalServices.h"
#include "TSGroupWizardLinkedApp.h"
#include "TSGroupWizardLoadBalancing.h"
#include "TSGroupWizardPubApp.h"
#include "TSGroupWizardServers.h"
#include "TSGroupWizardT2TShadow.h"
#include "TSGroupWizardType.h"
#include "TSGroupWizardCameras.h"
#include "TSGroupWizardOverlayLayout.h"


namespace {

// The header title and subtitle of every page, in the sheet's order.
const HeaderText kGroupHeaders[] = {
    {193, "Client Name"},
    {194, "Enter the Display Client name."},
    {195, "Display Client Options"},
    {196, "Select the options that apply to this Display Client"},
    {197, "Terminal Services Display Client Type"},
    {198, "Select the type of connection for this Terminal Services Display Client."},
    {199, "Terminal Shadow Display Client"},
    {200, "Select the terminal to shadow."},
    {201, "Terminal Services and Workstation Options"},
    {202, "Select the options for this Display Client"},
    {203, "Display Client Members"},
    {204, "Select the Terminal Servers for this Display Client."},
    {294, "Evenload Settings"},
    {295, "Enter the Evenload weights for this Display Client"},
    {296, "Pellicor"},
    {297, "Enter the linked application path."},
    {298, "Citrix ICA"},
    {299, "Enter the ICA options for this Display Client"},
    {318, "Overlay Layout"},
    {319, "Select the size and location of the IP camera overlays"},
    {320, "Overlay Cameras"},
    {321, "Select the cameras available in the overlay"},
};

} // namespace

// Each page takes its title and subtitle numbers, which must match entries in kGroupHeaders. The
// last argument of the cameras page turns on stepping through all overlays, so that one page
// object serves every overlay of the client; the overlay wizard passes false instead.
CTSGroupWizard::CTSGroupWizard(CServer* server, CTSGroupData* data, const std::string& caption, QWidget* parent,
                               unsigned startPage)
    : CWizardSheet(caption, parent, startPage), Data(data), m_pName(std::make_unique<CTSGroupWizardName>(193, 194)),
      m_pOptions(std::make_unique<CTSGroupWizardOptions>(195, 196)),
      m_pTerminalServices(std::make_unique<CTSGroupWizardTerminalServices>(197, 198)),
      m_pShadow(std::make_unique<CTSGroupWizardT2TShadow>(199, 200)),
      m_pType(std::make_unique<CTSGroupWizardType>(201, 202)),
      m_pServers(std::make_unique<CTSGroupWizardServers>(203, 204)),
      m_pLoadBalancing(std::make_unique<CTSGroupWizardLoadBalancing>(294, 295)),
      m_pLinkedApp(std::make_unique<CTSGroupWizardLinkedApp>(296, 297)),
      m_pPubApp(std::make_unique<CTSGroupWizardPubApp>(298, 299)),
      m_pOverlayLayout(std::make_unique<CTSGroupWizardOverlayLayout>(318, 319)),
      m_pCameras(std::make_unique<CTSGroupWizardCameras>(320, 321, true))
{
    // The casts give the braced list one element type, which the differing page classes would not.
    // The order here is the order of the pages in the sheet, so a new page belongs at its place in
    // this list as well as among the members.
    for (CTSGroupWizardPage* page : {static_cast<CTSGroupWizardPage*>(m_pName.get()),
                                     static_cast<CTSGroupWizardPage*>(m_pOptions.get()),
                                     static_cast<CTSGroupWizardPage*>(m_pTerminalServices.get()),
                                     static_cast<CTSGroupWizardPage*>(m_pShadow.get()),
                                     static_cast<CTSGroupWizardPage*>(m_pType.get()),
                                     static_cast<CTSGroupWizardPage*>(m_pServers.get()),
                                     static_cast<CTSGroupWizardPage*>(m_pLoadBalancing.get()),
                                     static_cast<CTSGroupWizardPage*>(m_pLinkedApp.get()),
                                     static_cast<CTSGroupWizardPage*>(m_pPubApp.get()),
                                     static_cast<CTSGroupWizardPage*>(m_pOverlayLayout.get()),
                                     static_cast<CTSGroupWizardPage*>(m_pCameras.get())}) {
        // Both pointers are set before the page joins the sheet. They are borrowed: record and
        // server must outlive the wizard.
        page->Data = data;
        page->Server = server;
        // The sheet gets a reference, while the unique_ptr member keeps ownership.
        AddPage(*page);
    }
}

// Placed here, where the page classes are complete, as their unique_ptr members require. The
// members are destroyed before the base sheet, so the pages are already gone when its destructor
// runs.
CTSGroupWizard::~CTSGroupWizard() = default;

std::string CTSGroupWizard::HeaderText(int number) const
{
    // The overlay wizard has its own copy of texts 320 and 321, so a change of wording has to be
    // made in both tables.
    return FindHeaderText(kGroupHeaders, number);
}
