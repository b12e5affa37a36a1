#pragma once
// Page 313 of the synchronisation wizard: what differs between the source and one destination at
// a time (versions, modules, each terminal and user, the other tables as a whole). Next and Back
// walk the destinations first; a button takes the shown one out. The page only reads.
#include "WizardPage.h"

#include <string>

class CListCtrl;
class CServer;
class CSyncData;
struct DiffRow;

class CConfigurationDiff : public CWizardPage
{
public:
    explicit CConfigurationDiff(CSyncData& data);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override;
    void OnRemoveServer();
    void Refresh();

    CServer* GetDestination() const;

private:
    CListCtrl& List() const;
    void AddRow(const DiffRow& row);
    void CompareVersions(CServer& source, CServer& destination);
    void CompareConfiguration(CServer& source, CServer& destination);

    CSyncData& m_data;
    // Position in the destinations; -1 before the first.
    int m_current = 0;
    bool m_leftBackwards = false;
};
