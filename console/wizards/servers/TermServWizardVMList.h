#pragma once
// The virtual-machine page of a virtual terminal server: the vCenter server and, in its
// inventory, the machine or virtual app that serves as the terminal server.
#include "TermServWizardPage.h"

#include "DataTable.h"

class CTermServWizardVMList : public CTermServWizardPage
{
public:
    CTermServWizardVMList();

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;

protected:
    void Store() override;

private:
    void ApplyVCenterChoice();
    void UpdateButtons() { SetButtons(false, m_selectedMachine != -1); }

    // One row per vCenter server: ServerId, Type, Name.
    CDataTable m_vcenters;
    int64_t m_vcenterId = -1;
    int64_t m_selectedMachine = -1;
};
