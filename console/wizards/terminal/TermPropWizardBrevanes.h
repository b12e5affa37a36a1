/*
 * Declares a wizard page whose handlers share three members: the selection object that reads and
 * saves the setting, and two id arrays that mirror the lists on screen.
 */
#pragma once
// The management-server list page (dialog 204): the ordered management servers a terminal or
// terminal group keeps a monitoring connection to, chosen from the server's list.
#include "BrevaneSelection.h"
#include "TableIdArray.h"
#include "TermPropWizardPage.h"

class VyxListBox;
class VyxListControl;

class CTermPropWizardBrevanes final : public CTermPropWizardPage
{
public:
    static constexpr int IDD = 204;
    static constexpr int IDC_AVAILABLE_BREVANES = 1012;
    static constexpr int IDC_SELECTED_BREVANES = 1212;
    static constexpr int IDC_ADD_BREVANE = 1168;
    static constexpr int IDC_REMOVE_BREVANE = 1169;
    static constexpr int IDC_BREVANE_UP = 1173;
    static constexpr int IDC_BREVANE_DOWN = 1174;
    static constexpr int IDC_EDIT_BREVANE_LIST = 1015;
    static constexpr int IDC_BREVANES_GROUP = 1217;

    CTermPropWizardBrevanes(int headerTitle, int headerSubTitle);

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;

    void FillLists();
    void OnAdd();
    void OnRemove();
    void OnMove(bool up);
    void OnGroupSetting();
    void OnEditServerList();

    CBrevaneSelection m_selection;
    // The order counts: it is the order saved, and a selected row's item data is an index into
    // this array.
    CTableIdArray m_selected;
    // Rebuilt by FillLists; indices taken from the available rows hold until then.
    CTableIdArray m_available;

private:
    bool StoreSettings() override;
    void UpdateControls();
    bool GroupSettingChecked() const;

    // Both list pointers are set by BuildControls and used unchecked in OnInitDialog, so the
    // controls must be built first.
    VyxListBox* m_availableList = nullptr;
    VyxListControl* m_selectedList = nullptr;
};
