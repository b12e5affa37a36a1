#pragma once
// The user wizard: the sheet that creates or edits one Sentrel user or user group on a
// configuration object its caller owns. Its own pages and four pages of the terminal wizard, in
// their user mode, each store what they show; Finish on any page saves the whole object.
#include "HeldWizards.h"
#include "WizardSheet.h"

#include <memory>
#include <string>
#include <vector>

class CTermPropWizardFinishDC_WS;
class CTermPropWizardHotkeys;
class CTermPropWizardPage;
class CTermPropWizardServerGroupOptions;
class CTermPropWizardServers;
class CUserConfiguration;
class CUserPropWizardDeviceInfo;
class CUserPropWizardLogin;
class CUserPropWizardName;
class CUserPropWizardOptions;
class CUserPropWizardReplacement;
class CUserPropWizardUserSpecificTSG;

class CUserPropWizard : public CWizardSheet, public IHeldUserWizard
{
public:
    // Kind 4096 builds a user-group wizard, any other kind a user wizard; only a user wizard
    // takes the replacement page.
    CUserPropWizard(const std::string& caption, QWidget* parent, bool addReplacement, int kind, unsigned startPage = 0);
    ~CUserPropWizard() override;

    bool IsGroupKind() const;
    // Ends the sheet with 0 when the object's own "CardNumber" is the one given: the badge was
    // assigned elsewhere. The object's lock is released as a Cancel would.
    void CloseIfCardNumber(const std::string& card) override;

    std::string HeaderText(int number) const override;
    void OnInitDialog() override;

    // Assigned by the caller before DoModal; not owned.
    CUserConfiguration* m_pConfig = nullptr;

    std::unique_ptr<CUserPropWizardName> m_pName;
    std::unique_ptr<CUserPropWizardUserSpecificTSG> m_pUserSpecificTSG;
    std::unique_ptr<CTermPropWizardServers> m_pServers;
    std::unique_ptr<CUserPropWizardLogin> m_pLogin;
    std::unique_ptr<CTermPropWizardServerGroupOptions> m_pServerGroupOptions;
    std::unique_ptr<CTermPropWizardHotkeys> m_pHotkeys;
    std::unique_ptr<CUserPropWizardOptions> m_pOptions;
    // User wizard only; the replacement page only when asked for.
    std::unique_ptr<CUserPropWizardReplacement> m_pReplacement;
    std::unique_ptr<CUserPropWizardDeviceInfo> m_pDeviceInfo;
    std::unique_ptr<CTermPropWizardFinishDC_WS> m_pFinishDCWS;

private:
    // Every page built, in the sheet's order, for linking.
    std::vector<CTermPropWizardPage*> m_built;
    int m_kind;
};
