#pragma once
// The workstation display-client page: shown once for each WORKSTATION display client of the
// object's list, it edits the workstations that display client reaches.
#include "DataTable.h"
#include "TermPropWizardPage.h"
#include "WorkstationEntry.h"

#include <vector>

class VyxListControl;

class CTermPropWizardFinishDC_WS final : public CTermPropWizardPage
{
public:
    CTermPropWizardFinishDC_WS(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override;

    void OnAddWorkstation();
    void OnAddVirtualWorkstation();
    void OnRemove();
    void OnEdit();
    void OnUp();
    void OnDown();
    void UpdateWizardButtons();

    // Position in the object's display-client list, -1 for none; the display client edited.
    int m_nPosition = -1;
    int64_t m_nDisplayClient = -1;
    CDataTable m_displayClients;
    // Inventory rows with the added "Selectable" column.
    CDataTable m_inventory;
    // The rows of the list, in list order.
    std::vector<CWorkstationEntry> m_entries;

private:
    void LoadInventory();
    void LoadEntries(const std::string& value);
    std::string RowText(const CWorkstationEntry& entry) const;
    std::string InventoryPath(int64_t objectId) const;
    int64_t FindInventoryRow(int64_t serverId, const std::string& type, const std::string& vcenterId) const;
    void FillList();
    // Takes the list's order after a move.
    void TakeListOrder();
    // Runs dialog 779 for a new entry (-1) or one of the list; true when it changed the list.
    bool EditPhysical(int index);
    bool StoreSettings() override;

    VyxListControl* m_list = nullptr;
};
