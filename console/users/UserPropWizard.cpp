#include "UserPropWizard.h"

#include "TermPropWizardFinishDC_WS.h"
#include "TermPropWizardHotkeys.h"
#include "TermPropWizardServerGroupOptions.h"
#include "TermPropWizardServers.h"
#include "UserConfiguration.h"
#include "UserIds.h"
#include "UserPropWizardHeaders.h"
#include "UserPropWizardName.h"
#include "WizardFinishButton.h"

CUserPropWizard::CUserPropWizard(const std::string& caption, QWidget* parent, bool, int kind, unsigned startPage)
    : CWizardSheet(caption, parent, startPage), m_kind(kind)
{
    const bool group = IsGroupKind();
    const auto headers = [group](int title, int subTitle, int groupTitle, int groupSubTitle) {
        return group ? std::pair{groupTitle, groupSubTitle} : std::pair{title, subTitle};
    };
    const auto [nameTitle, nameSubTitle] = headers(237, 238, 243, 244);
    m_pName = std::make_unique<CUserPropWizardName>(nameTitle, nameSubTitle);
    const auto [serversTitle, serversSubTitle] = headers(241, 242, 247, 248);
    m_pServers = std::make_unique<CTermPropWizardServers>(serversTitle, serversSubTitle, IDS_USER_WIZARD_CAPTION);
    const auto [optionsTitle, optionsSubTitle] = headers(306, 307, 304, 305);
    m_pServerGroupOptions =
        std::make_unique<CTermPropWizardServerGroupOptions>(optionsTitle, optionsSubTitle, IDS_USER_WIZARD_CAPTION);
    const auto [hotkeysTitle, hotkeysSubTitle] = headers(257, 258, 251, 252);
    m_pHotkeys = std::make_unique<CTermPropWizardHotkeys>(hotkeysTitle, hotkeysSubTitle, IDS_USER_WIZARD_CAPTION);
    if (!group) m_pFinishDCWS = std::make_unique<CTermPropWizardFinishDC_WS>(328, 329);

    // The page table's order. Still to take their slots: the replacement page (first, users
    // only, when asked), the badge (after the name, users only), the display-client selection
    // (before the display clients), the Windows log-in (after them) and the options page
    // (before the workstation display clients).
    m_built.push_back(m_pName.get());
    m_built.push_back(m_pServers.get());
    m_built.push_back(m_pServerGroupOptions.get());
    m_built.push_back(m_pHotkeys.get());
    if (m_pFinishDCWS) m_built.push_back(m_pFinishDCWS.get());
    for (CTermPropWizardPage* page : m_built) {
        page->m_pWizard = this;
        AddPage(*page);
    }
}

CUserPropWizard::~CUserPropWizard() = default;

bool CUserPropWizard::IsGroupKind() const { return m_kind == int(KIND_USER_GROUP); }

std::string CUserPropWizard::HeaderText(int number) const { return UserPropWizardHeaderText(number); }

void CUserPropWizard::OnInitDialog()
{
    for (CTermPropWizardPage* page : m_built) page->m_pConfig = m_pConfig;
    CWizardSheet::OnInitDialog();
}

void CUserPropWizard::CloseIfCardNumber(const std::string& card)
{
    if (!m_pConfig || card.empty() || m_pConfig->GetOwnValue("CardNumber") != card) return;
    m_pConfig->Finish(this);
    EndDialog(0);
}

void CUserPropWizard::UpdateLastPageButtons(CWizardPage& page) { UpdateLastPageFinishButton(page, m_pConfig); }
