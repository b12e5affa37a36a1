/*
 * Assembles the wizard for one terminal or terminal group. The constructor makes the pages, lists
 * those in use in m_built in the order they are added, and links each to the wizard. The mode
 * picks the header numbers and whether there is a finish page; the two flags decide on the
 * replacement and Brevanes pages. The configuration reaches the pages only in OnInitDialog, so the
 * caller has to set m_pConfig after construction and before the sheet starts.
 */
#include "TermPropWizard.h"

#include "NodeConfiguration.h"
#include "TermPropWizardBrevanes.h"
#include "TermPropWizardConnection.h"
#include "TermPropWizardFinishDC_WS.h"
#include "TermPropWizardHardware.h"
#include "TermPropWizardHeaders.h"
#include "TermPropWizardHotkeys.h"
#include "TermPropWizardLogin.h"
#include "TermPropWizardMetaframe.h"
#include "TermPropWizardModules.h"
#include "TermPropWizardMonitor.h"
#include "TermPropWizardMultiMonitor.h"
#include "TermPropWizardMultiMonitorLayout.h"
#include "TermPropWizardMultiMonitorScreenOptions.h"
#include "TermPropWizardMultiMonitorTSG.h"
#include "TermPropWizardName.h"
#include "TermPropWizardPubApp.h"
#include "TermPropWizardRedirect.h"
#include "TermPropWizardReplacement.h"
#include "TermPropWizardServerGroupOptions.h"
#include "TermPropWizardServerGroups.h"
#include "TermPropWizardServers.h"
#include "TermPropWizardTerminalOptions.h"
#include "TermPropWizardVideo.h"
#include "TerminalWizardIds.h"

namespace {

// A page's header numbers in terminal and group mode.
struct Headers
{
    int title;
    int subTitle;
    int groupTitle;
    int groupSubTitle;
};

// Needs a page class whose constructor takes a title and a subtitle number, in that order.
template <class Page>
std::unique_ptr<Page> MakePage(bool group, Headers headers)
{
    return group ? std::make_unique<Page>(headers.groupTitle, headers.groupSubTitle)
                 : std::make_unique<Page>(headers.title, headers.subTitle);
}

}  // namespace

CTermPropWizard::CTermPropWizard(const std::string& caption, QWidget* parent, bool addBrevanes, bool addReplacement,
                                 int mode, unsigned startPage)
    : CWizardSheet(caption, parent, startPage), m_mode(mode)
{
    const bool group = IsGroupMode();
    // The first pair is for terminals, the second for groups: here a terminal wizard uses 135 and
    // 136, a group wizard 172 and 178. Pages that repeat the pair, as the next one does, have the
    // same header in both modes.
    m_pConnection = MakePage<CTermPropWizardConnection>(group, {135, 136, 172, 178});
    m_pHardware = MakePage<CTermPropWizardHardware>(group, {133, 134, 133, 134});
    m_pLogin = MakePage<CTermPropWizardLogin>(group, {143, 144, 143, 144});
    // In group mode this page uses 181 as both title and subtitle.
    m_pMetaframe = MakePage<CTermPropWizardMetaframe>(group, {137, 138, 181, 181});
    m_pName = MakePage<CTermPropWizardName>(group, {131, 132, 171, 173});
    m_pModules = MakePage<CTermPropWizardModules>(group, {147, 148, 183, 184});
    m_pMonitor = MakePage<CTermPropWizardMonitor>(group, {149, 150, 149, 150});
    m_pServers = MakePage<CTermPropWizardServers>(group, {141, 142, 174, 175});
    m_pVideo = MakePage<CTermPropWizardVideo>(group, {145, 146, 176, 177});
    m_pPubApp = MakePage<CTermPropWizardPubApp>(group, {139, 140, 179, 180});
    // Made in every case but added to the sheet only on request, so a non-null pointer does not
    // mean that the page is shown.
    m_pReplacement = MakePage<CTermPropWizardReplacement>(group, {169, 170, 169, 170});
    m_pServerGroups = MakePage<CTermPropWizardServerGroups>(group, {213, 214, 215, 216});
    m_pServerGroupOptions = MakePage<CTermPropWizardServerGroupOptions>(group, {217, 218, 219, 220});
    m_pRedirect = MakePage<CTermPropWizardRedirect>(group, {233, 234, 235, 236});
    m_pTerminalOptions = MakePage<CTermPropWizardTerminalOptions>(group, {267, 268, 269, 270});
    m_pMultiMonitor = MakePage<CTermPropWizardMultiMonitor>(group, {276, 277, 278, 279});
    m_pMultiMonitorLayout = MakePage<CTermPropWizardMultiMonitorLayout>(group, {288, 289, 290, 291});
    m_pMultiMonitorTSG = MakePage<CTermPropWizardMultiMonitorTSG>(group, {280, 281, 282, 283});
    m_pMultiMonitorScreenOptions = MakePage<CTermPropWizardMultiMonitorScreenOptions>(group, {284, 285, 286, 287});
    m_pHotkeys = MakePage<CTermPropWizardHotkeys>(group, {300, 301, 302, 303});
    // Stays null in group mode, so it has to be tested before use.
    if (!group) m_pFinishDCWS = std::make_unique<CTermPropWizardFinishDC_WS>(328, 329);

    // The page table's order; the management-server list page takes its slot here too.
    if (addReplacement) m_built.push_back(m_pReplacement.get());
    // The order of these calls is the order in which the pages are added; a page left out here
    // would get neither its wizard nor its configuration.
    m_built.push_back(m_pName.get());
    m_built.push_back(m_pHardware.get());
    m_built.push_back(m_pTerminalOptions.get());
    m_built.push_back(m_pServerGroups.get());
    m_built.push_back(m_pConnection.get());
    m_built.push_back(m_pMultiMonitor.get());
    m_built.push_back(m_pMultiMonitorLayout.get());
    m_built.push_back(m_pMultiMonitorTSG.get());
    m_built.push_back(m_pMultiMonitorScreenOptions.get());
    m_built.push_back(m_pMetaframe.get());
    m_built.push_back(m_pPubApp.get());
    m_built.push_back(m_pServers.get());
    m_built.push_back(m_pServerGroupOptions.get());
    m_built.push_back(m_pHotkeys.get());
    m_built.push_back(m_pLogin.get());
    m_built.push_back(m_pVideo.get());
    m_built.push_back(m_pRedirect.get());
    m_built.push_back(m_pModules.get());
    if (addBrevanes) {
        // Unlike the replacement page, this one exists only when asked for, and its header numbers
        // do not depend on the mode.
        m_pBrevanes = std::make_unique<CTermPropWizardBrevanes>(151, 152);
        m_built.push_back(m_pBrevanes.get());
    }
    m_built.push_back(m_pMonitor.get());
    // The finish page has to come last.
    if (m_pFinishDCWS) m_built.push_back(m_pFinishDCWS.get());
    for (CTermPropWizardPage* page : m_built) {
        // Set before AddPage, so a page already knows its wizard when the sheet takes it.
        page->m_pWizard = this;
        AddPage(*page);
    }
}

// Defined here because deleting the pages needs their full types, which the header only declares.
CTermPropWizard::~CTermPropWizard() = default;

std::string CTermPropWizard::HeaderText(int number) const { return TermPropWizardHeaderText(number); }

void CTermPropWizard::OnInitDialog()
{
    // m_built holds exactly the pages on the sheet. They get the configuration before the base
    // class starts up, so it is there for whatever page work that sets off.
    for (CTermPropWizardPage* page : m_built) page->m_pConfig = m_pConfig;
    CWizardSheet::OnInitDialog();
}

void CTermPropWizard::CloseIfMacMatches(const std::string& mac)
{
    // An empty MAC never closes the wizard, even if the object's own value is empty too.
    if (!m_pConfig || mac.empty() || m_pConfig->GetOwnValue("MAC") != mac) return;
    // A terminal taken over for the MAC is free again: nothing of this wizard is saved.
    if (m_pConfig->LockedByMe) {
        m_pConfig->UnlockSelf();
        // Clearing the flag records that the lock is gone, so a later test of it does not release
        // the lock a second time.
        m_pConfig->LockedByMe = false;
    }
    EndDialog(0);
}
