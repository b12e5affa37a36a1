/*
 * Lets the user pick and order the terminal servers, or with "UseServerGroups" the display
 * clients, of a terminal or user. m_selection loads the candidates and saves the choice, while
 * m_chosen and m_available hold the ids. The rows of the two lists carry an index into these
 * arrays as item data, so an array and its list must change together. Adding and removing alter
 * m_chosen, store it and let RefreshLists rebuild both sides; moving renumbers the rows instead.
 * Next and Back store first and then pick the target page from the kind and the connection
 * settings.
 */
#include "TermPropWizardServers.h"

#include "DlgTemplateBuilder.h"
#include "GroupSetting.h"
#include "ImageCatalog.h"
#include "NodeConfiguration.h"
#include "TSGroups.h"
#include "TermPropWizardAppGroupOverride.h"
#include "TermServWizardTSList.h"
#include "TerminalServerConfiguration.h"
#include "TerminalWizardIds.h"
#include "UserPrompts.h"
#include "VyxListControl.h"
#include "WizardSheet.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

CTermPropWizardServers::CTermPropWizardServers(int headerTitle, int headerSubTitle, int)
    : CTermPropWizardPage(IDD_SERVERS, headerTitle, headerSubTitle)
{
}

void CTermPropWizardServers::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddStatic("Available Terminal Servers", 0, QRect(7, 0, 115, 8), IDC_AVAILABLE_LABEL);
    m_availableList = builder.AddControl<VyxListControl>(QRect(7, 10, 115, 92), IDC_AVAILABLE);
    builder.AddButton("Add", 0, QRect(128, 16, 60, 18), IDC_ADD);
    builder.AddButton("Remove", 0, QRect(128, 38, 60, 18), IDC_REMOVE);
    builder.AddButton("Group Setting", BS_AUTOCHECKBOX, QRect(128, 62, 62, 10), IDC_LIST_GROUP);
    builder.AddStatic("Selected Terminal Servers", 0, QRect(195, 0, 115, 8), IDC_CHOSEN_LABEL);
    m_chosenList = builder.AddControl<VyxListControl>(QRect(195, 10, 115, 92), IDC_CHOSEN);
    builder.AddButton("UP", 0, QRect(195, 105, 55, 18), IDC_UP);
    builder.AddButton("DOWN", 0, QRect(255, 105, 55, 18), IDC_DOWN);
    builder.AddButton("Edit Server List", 0, QRect(7, 105, 70, 14), IDC_EDIT_LIST);
    builder.AddButton("Override", 0, QRect(82, 105, 50, 14), IDC_OVERRIDE);
    builder.AddButton("Enforce Primary Terminal Server Connection", BS_AUTOCHECKBOX, QRect(7, 128, 170, 10),
                      IDC_ENFORCE_PRIMARY);
    builder.AddButton("Group Setting", BS_AUTOCHECKBOX, QRect(195, 128, 80, 10), IDC_ENFORCE_PRIMARY_GROUP);
}

void CTermPropWizardServers::OnInitDialog()
{
    RegisterArrowIcons();
    const std::pair<int, int> icons[] = {{IDC_ADD, IDI_ADD}, {IDC_REMOVE, IDI_REMOVE}, {IDC_UP, IDI_UP}, {IDC_DOWN, IDI_DOWN}};
    for (const auto& [id, icon] : icons) {
        auto* button = Item<QPushButton>(id);
        button->setIcon(CImageCatalog::Instance().Get(icon));
        button->setIconSize(QSize(16, 16));
    }
    // Lists of names: one column, no heading.
    for (VyxListControl* list : {m_chosenList, m_availableList}) {
        list->SetReportView(true);
        list->header()->hide();
    }
    Handle(Item<QPushButton>(IDC_ADD), &QPushButton::clicked, [this] { OnAdd(); });
    Handle(Item<QPushButton>(IDC_REMOVE), &QPushButton::clicked, [this] { OnRemove(); });
    Handle(Item<QPushButton>(IDC_UP), &QPushButton::clicked, [this] { OnUp(); });
    Handle(Item<QPushButton>(IDC_DOWN), &QPushButton::clicked, [this] { OnDown(); });
    Handle(Item<QPushButton>(IDC_EDIT_LIST), &QPushButton::clicked, [this] { OnEditList(); });
    Handle(Item<QPushButton>(IDC_OVERRIDE), &QPushButton::clicked, [this] { OnOverride(); });
    Handle(m_availableList, &VyxListControl::doubleClicked, [this] { OnAdd(); });
    Handle(m_chosenList, &VyxListControl::doubleClicked, [this] { OnRemove(); });
    // Pressing in one list clears the other, so it stays plain which rows Add or Remove will act
    // on.
    Handle(m_availableList, &VyxListControl::pressed, [this] { m_chosenList->clearSelection(); });
    Handle(m_chosenList, &VyxListControl::pressed, [this] { m_availableList->clearSelection(); });
    if (!m_pConfig) return;
    // The selection is tied to the configuration object before LoadSelection below and before
    // OnSetActive refreshes the lists through it.
    m_selection.Attach(m_pConfig, "TerminalServer");
    m_bDisplayClients = m_pConfig->GetValue("UseServerGroups") == "YES";
    LoadGroupSetting(*Item<QCheckBox>(IDC_LIST_GROUP), *m_pConfig, ListAttribute());
    // Loading the selection is skipped once the connection is gone; the sheet is closed with
    // result 0 instead of showing a page without data.
    if (!m_pConfig->IsConnected()) {
        if (CWizardSheet* sheet = GetParentSheet()) sheet->EndDialog(0);
        return;
    }
    m_selection.LoadSelection();
}

bool CTermPropWizardServers::IsUserKind() const { return Kind() == KIND_USER || Kind() == KIND_USER_GROUP; }

void CTermPropWizardServers::OnSetActive()
{
    if (!m_pConfig) return;
    CNodeConfiguration& config = *m_pConfig;
    // Read again on activation because other pages edit the same configuration object and may have
    // switched between servers and display clients since OnInitDialog.
    m_bDisplayClients = config.GetValue("UseServerGroups") == "YES";
    auto* listGroup = Item<QCheckBox>(IDC_LIST_GROUP);
    auto* enforceGroup = Item<QCheckBox>(IDC_ENFORCE_PRIMARY_GROUP);
    LoadGroupSetting(*listGroup, config, ListAttribute());
    Item<QLabel>(IDC_AVAILABLE_LABEL)->setText(m_bDisplayClients ? "Available Display Clients" : "Available Terminal Servers");
    Item<QLabel>(IDC_CHOSEN_LABEL)->setText(m_bDisplayClients ? "Selected Display Clients" : "Selected Terminal Servers");
    Item<QCheckBox>(IDC_ENFORCE_PRIMARY)->setVisible(!m_bDisplayClients);
    LoadGroupSetting(*enforceGroup, config, "EnforcePrimary");
    if (config.IsGroupKind()) {
        // A group flag can be edited only where the group owns the setting. An inherited list or
        // "EnforcePrimary" hides its box, and the two are tested separately because they may
        // differ.
        const bool ownList = IsOwnSetting(config, ListAttribute());
        listGroup->setVisible(ownList);
        listGroup->setEnabled(ownList);
        if (!m_bDisplayClients) {
            const bool ownEnforce = IsOwnSetting(config, "EnforcePrimary");
            enforceGroup->setVisible(ownEnforce);
            enforceGroup->setEnabled(ownEnforce);
            Item<QPushButton>(IDC_OVERRIDE)->hide();
        } else {
            // Enforcing a primary connection applies to terminal servers, so its flag gives way to
            // the Override button for display clients.
            enforceGroup->hide();
            Item<QPushButton>(IDC_OVERRIDE)->show();
        }
    } else {
        listGroup->hide();
        enforceGroup->hide();
    }
    // User kinds show the box unchecked whatever is stored, and StoreSettings leaves
    // "EnforcePrimary" alone for them, so this display value is not written back.
    Item<QCheckBox>(IDC_ENFORCE_PRIMARY)->setChecked(!IsUserKind() && config.GetValue("EnforcePrimary") == "YES");
    // The mode has to be set before RefreshLists, which loads and names the rows through
    // m_selection.
    m_selection.SetGroupMode(m_bDisplayClients);
    Item<QPushButton>(IDC_EDIT_LIST)->setText(m_bDisplayClients ? "Edit Display Clients" : "Edit Server List");
    // The lists receive a pointer to the images, so these live in a member and not in a local that
    // would end with this method.
    m_images = MakeDisplayClientImages(m_bDisplayClients);
    m_chosenList->SetImageList(&m_images);
    m_availableList->SetImageList(&m_images);
    RefreshLists();
    UpdateControls();
    UpdateButtons();
}

void CTermPropWizardServers::RefreshLists()
{
    CNodeConfiguration& config = *m_pConfig;
    const std::string connection = config.GetValue("ConnectionType");
    const bool metaframe = config.GetValue("UseMetaframe") == "YES";
    const bool multiSession = config.GetValue("UseMultisession") == "YES";
    // The connection type picks the filter. RDP sets the third argument; ICA sets the fourth with
    // Metaframe and the fifth without it, so "ICA" with "UseMetaframe" at "NO" passes
    // (multiSession, false, false, false, true). Display clients and other connection types set
    // none of these three.
    if (m_bDisplayClients || (connection != "RDP" && connection != "ICA"))
        m_selection.SetFilter(multiSession, false, false, false, false);
    else if (connection == "RDP")
        m_selection.SetFilter(multiSession, false, true, false, false);
    else
        m_selection.SetFilter(multiSession, false, false, metaframe, !metaframe);
    m_selection.Load();
    // Both arrays start empty, so no id from the previous refresh survives next to the new ones.
    m_chosen = CTableIdArray();
    m_available = CTableIdArray();
    m_selection.FillLists(m_chosen, m_available);
    // The row's item data is its index in ids. It is valid just as long as that array stays
    // unchanged, which is why both lists are refilled whenever the arrays are.
    const auto fill = [this](VyxListControl& list, const CTableIdArray& ids, bool marks) {
        list.DeleteAllItems();
        for (int64_t i = 0; i < ids.GetCount(); ++i) {
            const std::string name = m_selection.GetDisplayName(ids[i]);
            if (!m_bDisplayClients) {
                list.InsertDataItem(int(i), name, intptr_t(i));
                continue;
            }
            const std::string kind = m_selection.Rows.LookupStringByInt64(m_selection.KeyColumn, ids[i], "GroupType");
            // The override mark belongs to chosen display clients, so for the available list the
            // lookup is skipped altogether.
            const bool overridden = marks && HasDisplayClientOverrides(*m_pConfig, ids[i], false);
            list.InsertDataImageItem(int(i), name, intptr_t(i), DisplayClientImage(kind, overridden));
        }
    };
    m_availableList->SetEmptyText(m_bDisplayClients ? "No display client to add. Edit Display Clients makes one."
                                                    : "No terminal server to add. Edit Server List adds one.");
    fill(*m_availableList, m_available, false);
    fill(*m_chosenList, m_chosen, true);
    // Has to follow the fill, because the Next button depends on the number of rows in the chosen
    // list.
    UpdateButtons();
}

void CTermPropWizardServers::UpdateControls()
{
    CNodeConfiguration& config = *m_pConfig;
    const bool ownList = IsOwnSetting(config, ListAttribute());
    m_chosenList->setEnabled(ownList);
    for (int id : {IDC_ADD, IDC_REMOVE, IDC_UP, IDC_DOWN}) Item<QPushButton>(id)->setEnabled(ownList);
    bool override = false;
    if (ownList && m_bDisplayClients) {
        // Two or more chosen display clients enable the button at once and the loop does not run.
        // A single one enables it only if HasDisplayClientOverrides agrees, and an empty list
        // leaves it off.
        override = m_chosen.GetCount() > 1;
        for (int64_t i = 0; !override && i < m_chosen.GetCount(); ++i)
            override = HasDisplayClientOverrides(config, m_chosen[i], true);
    }
    Item<QPushButton>(IDC_OVERRIDE)->setEnabled(override);
    Item<QCheckBox>(IDC_ENFORCE_PRIMARY)->setEnabled(IsOwnSetting(config, "EnforcePrimary"));
}

void CTermPropWizardServers::UpdateButtons()
{
    CWizardSheet* sheet = GetParentSheet();
    if (!sheet || !m_pConfig) return;
    const bool empty = m_chosenList->GetItemCount() == 0;
    bool next = true;
    // An empty list blocks Next for a terminal group when its list flag is set, and for a terminal
    // when "UseContextKey" is exactly "NO". Another value, even a blank one, lets a terminal go
    // on, and user kinds are not held back here.
    if (Kind() == KIND_TERMINAL_GROUP) next = !(empty && m_pConfig->GetUseGroupValue(ListAttribute()));
    else if (Kind() == KIND_TERMINAL) next = !(empty && m_pConfig->GetValue("UseContextKey") == "NO");
    // Finish depends on the whole configuration object and not on this page alone, so it can be
    // disabled while Next is enabled.
    const unsigned finish = m_pConfig->Validate(nullptr, false) ? PSWIZB_FINISH : PSWIZB_DISABLEDFINISH;
    sheet->SetWizardButtons(PSWIZB_BACK | (next ? PSWIZB_NEXT : 0u) | finish);
}

bool CTermPropWizardServers::StoreSettings()
{
    if (!m_pConfig || !GetWindow()) return true;
    CNodeConfiguration& config = *m_pConfig;
    if (!IsUserKind()) {
        // Without a Fallomir group among the chosen display clients the hotkey is switched off.
        // Only the value changes, so the attribute's group flag stays as the administrator set it.
        if (m_bDisplayClients && !config.HasFallomirGroup(m_chosen)) SetKeepingFlag(config, "FallomirHotkeyEnabled", "DISABLED");
        config.SetValue("EnforcePrimary", Item<QCheckBox>(IDC_ENFORCE_PRIMARY)->isChecked() ? "YES" : "NO",
                        Item<QCheckBox>(IDC_ENFORCE_PRIMARY_GROUP)->isChecked());
    }
    // What is saved is m_chosen and not the rows on screen, so a handler must bring the array up
    // to date before it calls this method.
    m_selection.SaveSelection(m_chosen, Item<QCheckBox>(IDC_LIST_GROUP)->isChecked());
    return true;
}

void CTermPropWizardServers::OnAdd()
{
    // This has to be written before RefreshLists, which passes "UseMultisession" to the filter
    // that decides what is listed.
    if (m_bDisplayClients) SetKeepingFlag(*m_pConfig, "UseMultisession", "YES");
    std::vector<intptr_t> picked;
    m_availableList->GetSelectedItemData(picked);
    // New ids go to the end of m_chosen, in the order the list reports them. m_available does not
    // change until the refresh, so the picked indexes stay valid through the loop.
    for (intptr_t index : picked)
        if (index >= 0 && index < m_available.GetCount()) m_chosen.Add(m_available[index]);
    StoreSettings();
    RefreshLists();
    UpdateControls();
}

void CTermPropWizardServers::OnRemove()
{
    std::vector<intptr_t> picked;
    m_chosenList->GetSelectedItemData(picked);
    CTableIdArray kept;
    // Copying the ids that stay avoids shifting indexes: from 10, 20, 30 with rows 0 and 2 picked,
    // 20 is kept. Erasing row 0 in place would make index 2 point past the end.
    for (int64_t i = 0; i < m_chosen.GetCount(); ++i)
        if (std::find(picked.begin(), picked.end(), intptr_t(i)) == picked.end()) kept.Add(m_chosen[i]);
    m_chosen = kept;
    m_chosenList->DeleteSelectedItems();
    StoreSettings();
    RefreshLists();
    UpdateControls();
}

// The list control moves the rows and the array follows. With ids 10, 20, 30 and the third row
// moved up, the item data reads 0, 2, 1, so moved becomes 10, 30, 20.
void CTermPropWizardServers::Move(bool up)
{
    if (up) m_chosenList->MoveSelectedUp();
    else m_chosenList->MoveSelectedDown();
    std::vector<intptr_t> order;
    m_chosenList->GetAllItemData(order);
    CTableIdArray moved;
    for (size_t item = 0; item < order.size(); ++item) {
        if (order[item] >= 0 && order[item] < m_chosen.GetCount()) moved.Add(m_chosen[order[item]]);
        // The rows are renumbered to match the new array; with the old numbers the next move,
        // removal or override would pick the wrong ids.
        m_chosenList->SetItemData(int(item), intptr_t(item));
    }
    m_chosen = moved;
    // A move changes the order and not which items are listed, so saving is enough. Refilling the
    // lists would drop the selection and stop the user from pressing UP several times in a row.
    m_selection.SaveSelection(m_chosen, Item<QCheckBox>(IDC_LIST_GROUP)->isChecked());
}

void CTermPropWizardServers::OnUp() { Move(true); }

void CTermPropWizardServers::OnDown() { Move(false); }

void CTermPropWizardServers::OnEditList()
{
    if (m_bDisplayClients) {
        CTSGroups dialog(Server(), GetWindow());
        dialog.DoModal();
    } else {
        // Declared before the dialog that receives its address, so it is destroyed after the
        // dialog.
        CTerminalServerConfiguration servers(Server());
        CTermServWizardTSList dialog(Server(), &servers, GetWindow());
        dialog.DoModal();
    }
    // The result of the dialog is not looked at: entries may have been added, renamed or removed
    // on the server, so the lists are reloaded either way.
    RefreshLists();
    UpdateControls();
}

void CTermPropWizardServers::OnOverride()
{
    std::vector<int> selected = m_chosenList->GetSelectedItems();
    if (selected.empty()) {
        UserPrompts().MessageBox("Please select a Display Client from the 'Selected Display Clients'",
                                 "No Display Client Selected", MB_OK);
        return;
    }
    // Sorting makes the override dialogs appear from the top of the list downwards, whatever order
    // the rows were selected in.
    std::sort(selected.begin(), selected.end());
    // One dialog object serves the whole selection; the object id and the caption are what the
    // loop sets anew before each run.
    CTermPropWizardAppGroupOverride dialog(GetWindow());
    dialog.m_pConfig = m_pConfig;
    dialog.m_strOverrideObjectType = "TerminalServerGroup";
    dialog.m_bShowVideo = !IsUserKind();
    for (int item : selected) {
        const intptr_t index = m_chosenList->GetItemData(item);
        if (index < 0 || index >= m_chosen.GetCount()) continue;
        const int64_t id = m_chosen[index];
        // A display client of this type is reported and passed over, and the loop goes on with the
        // remaining rows.
        if (m_selection.Rows.LookupStringByInt64(m_selection.KeyColumn, id, "GroupType") == "VNC") {
            UserPrompts().MessageBox("Cannot override settings for a Terminal Shadow Group", "Invalid Group Type", MB_OK);
            continue;
        }
        dialog.m_nOverrideObjectId = id;
        dialog.m_strCaption = "Override Settings for '" + m_selection.Rows.LookupStringByInt64(m_selection.KeyColumn, id, "Name") +
                              "' Display Client";
        dialog.DoModal();
    }
    // Overrides may have been added or removed, which changes both the marked icons and the state
    // of the Override button.
    RefreshLists();
    UpdateControls();
}

int CTermPropWizardServers::OnWizardBack()
{
    if (!m_pConfig) return 0;
    CNodeConfiguration& config = *m_pConfig;
    if (IsUserKind()) {
        // Users work with display clients on this page, so the choice is fixed before the store
        // and the way back is the same for both user kinds.
        config.SetValue("UseServerGroups", "YES", false);
        StoreSettings();
        return IDD_USER_SERVER_GROUPS;
    }
    const bool displayClients = config.GetValue("UseServerGroups") == "YES";
    const std::string publishedApp = config.GetValue("UsePublishedApp");
    const std::string metaframe = config.GetValue("UseMetaframe");
    StoreSettings();
    // Back retraces the route that led here. Display clients and the "PersonalComputer" model
    // return to IDD_SERVER_GROUPS. For plain servers, "UseMetaframe" other than "YES" leads to
    // IDD_CONNECTION, and with both "UseMetaframe" and "UsePublishedApp" at "YES" the target is
    // IDD_PUBLISHED_APP.
    if (displayClients || config.GetModel() == "PersonalComputer") return IDD_SERVER_GROUPS;
    if (metaframe != "YES") return IDD_CONNECTION;
    return publishedApp == "YES" ? IDD_PUBLISHED_APP : IDD_METAFRAME;
}

int CTermPropWizardServers::OnWizardNext()
{
    StoreSettings();
    if (!m_pConfig) return 0;
    CNodeConfiguration& config = *m_pConfig;
    // Workstation groups exist among display clients only, so for terminal servers the count is 0
    // and the jumps to IDD_FINISH_DC_WS below cannot happen.
    const int workstations = m_bDisplayClients ? config.CountWorkstationGroups(m_chosen) : 0;
    if (IsUserKind()) {
        if (Kind() == KIND_USER && workstations > 0) return IDD_FINISH_DC_WS;
        // The options page is skipped in favour of the neighbour page when a terminal services
        // group is chosen. A user group reaches this line even with workstation groups, since the
        // jump above is for single users.
        return config.HasTerminalServicesGroup(m_chosen) ? 0 : IDD_SERVER_GROUP_OPTIONS;
    }
    if (Kind() == KIND_TERMINAL && workstations > 0) return IDD_FINISH_DC_WS;
    // For terminals, display clients go on to the neighbour page and plain servers to the login
    // page.
    return m_bDisplayClients ? 0 : IDD_LOGIN;
}
