/*
 * Edits the "Workstations" override of one display client at a time and returns its own page id
 * while more workstation display clients remain, so one page object serves them all. OnInitDialog
 * loads the display-client names and the inventory; OnSetActive picks the display client from
 * m_nPosition and turns its stored text into m_entries. List row, item data and position in
 * m_entries are kept equal, and the handlers rely on that. StoreSettings writes the entries back
 * and must run before m_nPosition moves on. The inventory's "Selectable" column keeps a virtual
 * machine from being added twice.
 */
#include "TermPropWizardFinishDC_WS.h"

#include "Atoi.h"
#include "ComSqlQuery.h"
#include "DataColumn.h"
#include "DisplayClientImages.h"
#include "DlgTemplateBuilder.h"
#include "ImageCatalog.h"
#include "NodeConfiguration.h"
#include "QtText.h"
#include "Server.h"
#include "TableIdArray.h"
#include "TermPropWizardDCAddVirtualWorkstation.h"
#include "TermPropWizardDCAddWorkstation.h"
#include "TerminalWizardIds.h"
#include "UserPrompts.h"
#include "VCenterServers.h"
#include "VyxListControl.h"
#include "WizardFinishButton.h"
#include "WizardSheet.h"

#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {

// The two types a display client can reach. Other inventory objects only supply parts of a path.
bool IsVirtualType(const std::string& type) { return type == "VirtualMachine" || type == "VirtualApp"; }

}  // namespace

CTermPropWizardFinishDC_WS::CTermPropWizardFinishDC_WS(int headerTitle, int headerSubTitle)
    : CTermPropWizardPage(IDD_FINISH_DC_WS, headerTitle, headerSubTitle)
{
}

void CTermPropWizardFinishDC_WS::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddStatic("DC Name", 0, QRect(7, 0, 303, 8), IDC_DC_NAME);
    builder.AddStatic("Selected Workstations", 0, QRect(7, 12, 200, 8), -1);
    m_list = builder.AddControl<VyxListControl>(QRect(7, 22, 200, 100), IDC_WORKSTATIONS);
    builder.AddButton("Add Workstation", 0, QRect(214, 22, 96, 14), IDC_ADD_WORKSTATION);
    builder.AddButton("Add Virtual Workstation", 0, QRect(214, 40, 96, 14), IDC_ADD_VIRTUAL);
    builder.AddButton("Remove", 0, QRect(214, 58, 96, 14), IDC_REMOVE_WORKSTATION);
    builder.AddButton("Edit", 0, QRect(214, 76, 96, 14), IDC_EDIT_WORKSTATION);
    builder.AddButton("Up", 0, QRect(214, 96, 46, 24), IDC_WORKSTATION_UP);
    builder.AddButton("Down", 0, QRect(264, 96, 46, 24), IDC_WORKSTATION_DOWN);
    builder.AddStatic("", 0, QRect(7, 128, 303, 8), IDC_WORKSTATIONS_HINT);
}

void CTermPropWizardFinishDC_WS::OnInitDialog()
{
    m_list->SetReportView(true);
    m_list->header()->hide();
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    RegisterArrowIcons();
    for (const auto& [id, icon] : {std::pair{IDC_WORKSTATION_UP, IDI_UP}, std::pair{IDC_WORKSTATION_DOWN, IDI_DOWN}}) {
        auto* button = Item<QPushButton>(id);
        button->setIcon(CImageCatalog::Instance().Get(icon));
        button->setIconSize(QSize(16, 16));
    }
    Handle(Item<QPushButton>(IDC_ADD_WORKSTATION), &QPushButton::clicked, [this] { OnAddWorkstation(); });
    Handle(Item<QPushButton>(IDC_ADD_VIRTUAL), &QPushButton::clicked, [this] { OnAddVirtualWorkstation(); });
    Handle(Item<QPushButton>(IDC_REMOVE_WORKSTATION), &QPushButton::clicked, [this] { OnRemove(); });
    Handle(Item<QPushButton>(IDC_EDIT_WORKSTATION), &QPushButton::clicked, [this] { OnEdit(); });
    Handle(Item<QPushButton>(IDC_WORKSTATION_UP), &QPushButton::clicked, [this] { OnUp(); });
    Handle(Item<QPushButton>(IDC_WORKSTATION_DOWN), &QPushButton::clicked, [this] { OnDown(); });
    // Makes the next OnSetActive search from the start of the display-client list.
    m_nPosition = -1;
    CComSqlQuery clients;
    clients.SetTable("TerminalServerGroups", CConstructSql::StatementSelect);
    clients.AddColumn("id");
    clients.AddColumn("Name");
    Query(clients, m_displayClients);
    LoadInventory();
}

// Builds m_inventory in steps whose order matters: the rows, the "Selectable" column, the vCenter
// names, then 1 for each virtual machine or app and 0 for the rest. The entries already stored in
// overrides are set to 0 last, since the general pass would turn them back to 1.
void CTermPropWizardFinishDC_WS::LoadInventory()
{
    m_inventory.Clear();
    CComSqlQuery objects;
    // These are inner joins: an object without an id mapping or a 'Name' property gets no row.
    objects.SetSql("SELECT VMObjectTree.ObjectId AS id, ParentId, VMObjectIdMap.ServerId AS ServerId, VMObjectIdMap.ObjectId AS "
                   "ObjectId, VMObjectIdMap.ObjectType AS ObjectType, VMObject.Value AS Name FROM VMObjectTree JOIN "
                   "VMObjectIdMap ON VMObjectIdMap.id = VMObjectTree.ObjectId JOIN VMObject ON VMObject.objectid = "
                   "VMObjectTree.objectid and VMObject.property = 'Name'");
    // When the query fails or brings no columns, the same columns are added by hand, so the later
    // lookups by name work on an empty table.
    if (!Query(objects, m_inventory) || !m_inventory.FindColumn("ObjectType")) {
        m_inventory.Clear();
        for (const char* column : {"id", "ParentId", "ServerId"}) m_inventory.AddColumn(column, CDataColumn::TypeInt64);
        for (const char* column : {"ObjectId", "ObjectType", "Name"}) m_inventory.AddColumn(column, CDataColumn::TypeString);
    }
    m_inventory.AddColumn("Selectable", CDataColumn::TypeInt64);
    CDataTable servers;
    if (LoadVCenterServers(Server(), servers))
        for (int64_t row = 0; row < m_inventory.GetRowCount(); ++row)
            if (m_inventory.GetString(row, "ObjectType") == "VCenter") {
                // A vCenter node takes the name from the server list; without a match it keeps the
                // name from the inventory.
                const int64_t server = servers.FindRowInt64("ServerId", m_inventory.GetInt64(row, "ServerId"));
                if (server >= 0) m_inventory.SetString(row, "Name", servers.GetString(server, "Name"));
            }
    for (int64_t row = 0; row < m_inventory.GetRowCount(); ++row)
        m_inventory.SetInt64(row, "Selectable", IsVirtualType(m_inventory.GetString(row, "ObjectType")) ? 1 : 0);
    // Machines that any display client of any object already reaches.
    CComSqlQuery used;
    used.SetTable("ConfigurationOverride", CConstructSql::StatementSelect);
    used.AddColumn("Value");
    used.AddWhereString("OverrideObjectType", "TerminalServerGroup", "=", "AND", true);
    used.AddWhereString("Attribute", "Workstations", "=", "AND", true);
    CDataTable values;
    if (!Query(used, values)) return;
    for (int64_t row = 0; row < values.GetRowCount(); ++row)
        for (const std::vector<std::string>& fields : SplitWorkstations(values.GetString(row, "Value"))) {
            // A virtual entry needs four fields: its kind, the server id, the object type and the
            // vCenter's own object id. Physical machines have no inventory row to mark.
            if (fields[0] == "PhysicalMachine" || fields.size() < 4) continue;
            const int64_t object = FindInventoryRow(Atoi64(fields[1]), fields[2], fields[3]);
            if (object >= 0) m_inventory.SetInt64(object, "Selectable", 0);
        }
}

// Stored entries carry the server, type and vCenter object id but not the inventory's own id, so
// this is the way from stored text to a row. All three must match; -1 means there is no such row.
int64_t CTermPropWizardFinishDC_WS::FindInventoryRow(int64_t serverId, const std::string& type, const std::string& vcenterId) const
{
    for (int64_t row = 0; row < m_inventory.GetRowCount(); ++row)
        if (m_inventory.GetInt64(row, "ServerId") == serverId && m_inventory.GetString(row, "ObjectType") == type &&
            m_inventory.GetString(row, "ObjectId") == vcenterId)
            return row;
    return -1;
}

// Walks from the object up to its root and puts each parent's name in front. A machine "Web" in
// "Rack" below "Lab" grows from "Web" to "Rack\Web" to "Lab\Rack\Web". The walk ends at a parent
// id without a row, and an unknown object gives an empty path.
std::string CTermPropWizardFinishDC_WS::InventoryPath(int64_t objectId) const
{
    std::string path;
    int64_t row = m_inventory.FindRowInt64("id", objectId);
    // The parents come from the server: a cycle must not loop for ever.
    for (int64_t steps = 0; row >= 0 && steps <= m_inventory.GetRowCount(); ++steps) {
        path = m_inventory.GetString(row, "Name") + (path.empty() ? "" : "\\" + path);
        row = m_inventory.FindRowInt64("id", m_inventory.GetInt64(row, "ParentId"));
    }
    return path;
}

std::string CTermPropWizardFinishDC_WS::RowText(const CWorkstationEntry& entry) const
{
    if (entry.isVirtual) return InventoryPath(entry.objectId);
    return entry.displayName.empty() ? entry.address : entry.displayName;
}

// Chooses the display client to edit and reloads the whole page for it. This runs again when
// OnWizardNext or OnWizardBack return this same page, so nothing of the previous display client
// may remain: m_entries is cleared even if no display client is found.
void CTermPropWizardFinishDC_WS::OnSetActive()
{
    if (!m_pConfig) return;
    CTableIdArray ids;
    ids.AddFromString(m_pConfig->GetValue("TerminalServerGroup"));
    const int count = int(ids.GetCount());
    // A negative position means entry from the front and takes the first workstation display
    // client. A position at or past the end means a return from a later page and takes the last
    // one: with 3 display clients, position 3 searches backwards from 3.
    if (m_nPosition < 0) m_nPosition = m_pConfig->FindWorkstationGroup(-1, true);
    else if (m_nPosition >= count) m_nPosition = m_pConfig->FindWorkstationGroup(count, false);
    m_nDisplayClient = m_nPosition >= 0 && m_nPosition < count ? ids[m_nPosition] : -1;
    std::string title;
    if (m_nDisplayClient >= 0) {
        const int64_t row = m_displayClients.FindRowInt64("id", m_nDisplayClient);
        title = "Select workstations for Display Client '" + (row >= 0 ? m_displayClients.GetString(row, "Name") : "") + "'";
    }
    Item<QLabel>(IDC_DC_NAME)->setText(ToQ(title));
    m_entries.clear();
    if (m_nDisplayClient >= 0) {
        // The override object has to be set before FindAttribute, so that the row found belongs to
        // this display client.
        m_pConfig->Overrides.SetOverrideObject("TerminalServerGroup", m_nDisplayClient);
        const int64_t row = m_pConfig->Overrides.FindAttribute("Workstations");
        LoadEntries(row >= 0 ? m_pConfig->Overrides.GetString(row, "Value") : "");
    }
    FillList();
    UpdateWizardButtons();
}

// Turns the stored text into m_entries. An entry dropped here also leaves the stored value at the
// next StoreSettings, which writes the whole text anew from m_entries.
void CTermPropWizardFinishDC_WS::LoadEntries(const std::string& value)
{
    for (const std::vector<std::string>& fields : SplitWorkstations(value)) {
        if (!IsVirtualWorkstation(fields)) {
            m_entries.push_back(PhysicalWorkstation(fields));
            continue;
        }
        // A virtual entry short of fields, or whose object left the inventory, is dropped.
        if (fields.size() < 4) continue;
        CWorkstationEntry entry;
        entry.isVirtual = true;
        entry.serverId = Atoi64(fields[1]);
        entry.objectType = fields[2];
        entry.vcenterObjectId = fields[3];
        const int64_t row = FindInventoryRow(entry.serverId, entry.objectType, entry.vcenterObjectId);
        if (row < 0) continue;
        entry.objectId = m_inventory.GetInt64(row, "id");
        m_entries.push_back(entry);
    }
}

// Rebuilds the list so that each item's data is again its index in m_entries.
void CTermPropWizardFinishDC_WS::FillList()
{
    m_list->DeleteAllItems();
    for (size_t i = 0; i < m_entries.size(); ++i) m_list->InsertDataItem(int(i), RowText(m_entries[i]), intptr_t(i));
}

// Before this call the item data still hold the old indexes, now in the new order. With entries A,
// B, C and B moved up, the data read 1, 0, 2, so m_entries becomes B, A, C.
void CTermPropWizardFinishDC_WS::TakeListOrder()
{
    std::vector<intptr_t> order;
    m_list->GetAllItemData(order);
    std::vector<CWorkstationEntry> moved;
    for (size_t item = 0; item < order.size(); ++item) {
        if (order[item] >= 0 && size_t(order[item]) < m_entries.size()) moved.push_back(m_entries[size_t(order[item])]);
        // Renumbers the item to its new position; otherwise the next move, edit or removal would
        // act on another entry.
        m_list->SetItemData(int(item), intptr_t(item));
    }
    m_entries = moved;
}

// Writes the entries to the configuration's overrides. Without a configuration or a display client
// there is nothing to write, which still counts as success.
bool CTermPropWizardFinishDC_WS::StoreSettings()
{
    if (!m_pConfig || m_nDisplayClient < 0) return true;
    m_pConfig->Overrides.SetOverrideObject("TerminalServerGroup", m_nDisplayClient);
    m_pConfig->Overrides.SetAttribute("Workstations", FormatWorkstations(m_entries));
    return true;
}

// "Next" needs at least one workstation. "Finish" also needs a configuration that validates as a
// whole, and Validate is not called while the list is empty.
void CTermPropWizardFinishDC_WS::UpdateWizardButtons()
{
    const bool rows = !m_entries.empty();
    Item<QLabel>(IDC_WORKSTATIONS_HINT)->setText(rows ? "" : "Add one or more workstations to this display client");
    CWizardSheet* sheet = GetParentSheet();
    if (!sheet) return;
    const bool valid = rows && m_pConfig && m_pConfig->Validate(nullptr, true);
    sheet->SetWizardButtons(PSWIZB_BACK | (rows ? PSWIZB_NEXT : 0u) | (valid ? PSWIZB_FINISH : PSWIZB_DISABLEDFINISH));
}

// The index is used both as the list row and as the position in m_entries. Cancelling changes
// nothing; after OK the entry, its row and the stored override are brought up to date together.
bool CTermPropWizardFinishDC_WS::EditPhysical(int index)
{
    CTermPropWizardDCAddWorkstation dialog(GetWindow());
    dialog.m_bHostNameMode = m_pConfig && m_pConfig->NameServer;
    if (index >= 0) {
        dialog.m_bEdit = true;
        dialog.m_strAddress = m_entries[size_t(index)].address;
        dialog.m_strDisplayName = m_entries[size_t(index)].displayName;
    }
    if (dialog.DoModal() != IDOK) return false;
    CWorkstationEntry entry;
    entry.address = dialog.m_strAddress;
    entry.displayName = dialog.m_strDisplayName;
    if (index >= 0) {
        m_entries[size_t(index)] = entry;
        m_list->SetItemText(index, 0, RowText(entry));
    } else {
        // The entry goes in first, so size() - 1 is its index and serves as both row and item
        // data.
        m_entries.push_back(entry);
        m_list->InsertDataItem(int(m_entries.size() - 1), RowText(entry), intptr_t(m_entries.size() - 1));
    }
    StoreSettings();
    return true;
}

void CTermPropWizardFinishDC_WS::OnAddWorkstation()
{
    EditPhysical(-1);
    UpdateWizardButtons();
}

void CTermPropWizardFinishDC_WS::OnEdit()
{
    std::vector<int> selected = m_list->GetSelectedItems();
    // Sorted so that the dialogs come up from top to bottom. Editing replaces an entry in place,
    // so the remaining row numbers stay valid.
    std::sort(selected.begin(), selected.end());
    for (int item : selected) {
        const intptr_t index = m_list->GetItemData(item);
        // Dialog 779 describes physical workstations only.
        if (index < 0 || size_t(index) >= m_entries.size() || m_entries[size_t(index)].isVirtual) continue;
        EditPhysical(item);
    }
    UpdateWizardButtons();
}

void CTermPropWizardFinishDC_WS::OnAddVirtualWorkstation()
{
    CTermPropWizardDCAddVirtualWorkstation dialog(Server(), GetWindow());
    if (dialog.DoModal() == IDOK && dialog.m_nObjectId != -1) {
        const int64_t row = m_inventory.FindRowInt64("id", dialog.m_nObjectId);
        // Only a known row marked 0 is refused. An object without an inventory row passes, as
        // nothing says that it is in use.
        if (row >= 0 && m_inventory.GetInt64(row, "Selectable") == 0) {
            UserPrompts().MessageBox("This Virtual Machine or Virtual App has already been used by another Workstation Display Client.",
                                     "Virtual Machine Already Used", MB_OK);
        } else {
            CWorkstationEntry entry;
            entry.isVirtual = true;
            entry.objectId = dialog.m_nObjectId;
            entry.serverId = dialog.m_nServerId;
            entry.objectType = dialog.m_strObjectType;
            entry.vcenterObjectId = dialog.m_strVCenterObjectId;
            m_entries.push_back(entry);
            m_list->InsertDataItem(int(m_entries.size() - 1), dialog.m_strPath, intptr_t(m_entries.size() - 1));
            // Marks the machine as used at once, so that adding it a second time is refused before
            // anything reaches the database.
            if (row >= 0) m_inventory.SetInt64(row, "Selectable", 0);
            StoreSettings();
        }
    }
    UpdateWizardButtons();
}

// Matches the selected items' data against the indexes in m_entries and keeps the rest in order.
// FillList must follow, since the indexes close up: after removing 1 from 0, 1, 2, the old entry 2
// becomes 1.
void CTermPropWizardFinishDC_WS::OnRemove()
{
    std::vector<intptr_t> picked;
    m_list->GetSelectedItemData(picked);
    std::vector<CWorkstationEntry> kept;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (std::find(picked.begin(), picked.end(), intptr_t(i)) == picked.end()) {
            kept.push_back(m_entries[i]);
            continue;
        }
        // A removed machine may be chosen again.
        if (m_entries[i].isVirtual)
            if (const int64_t row = m_inventory.FindRowInt64("id", m_entries[i].objectId); row >= 0)
                m_inventory.SetInt64(row, "Selectable", 1);
    }
    m_entries = kept;
    FillList();
    StoreSettings();
    UpdateWizardButtons();
}

// Only m_entries takes the new order here; the next StoreSettings carries it to the configuration.
void CTermPropWizardFinishDC_WS::OnUp()
{
    m_list->MoveSelectedUp();
    TakeListOrder();
}

void CTermPropWizardFinishDC_WS::OnDown()
{
    m_list->MoveSelectedDown();
    TakeListOrder();
}

// Saves the current display client, then goes to the next workstation display client or, after the
// last, to the page that follows.
int CTermPropWizardFinishDC_WS::OnWizardNext()
{
    StoreSettings();
    if (!m_pConfig) return 0;
    CNodeConfiguration& config = *m_pConfig;
    const int next = config.FindWorkstationGroup(m_nPosition, true);
    if (next >= 0) {
        m_nPosition = next;
        return IDD_FINISH_DC_WS;
    }
    CTableIdArray ids;
    ids.AddFromString(config.GetValue("TerminalServerGroup"));
    // Leaves the position one past the end, which OnSetActive reads as a return from behind.
    m_nPosition = int(ids.GetCount());
    // The user wizard ends on this page: its log-in page is named, not the neighbour.
    if (Kind() == KIND_USER || Kind() == KIND_USER_GROUP)
        return config.UsesTerminalServicesGroup() ? IDD_USER_LOGIN : IDD_SERVER_GROUP_OPTIONS;
    // Without server groups the log-in page comes next. With them, more than one monitor leads to
    // the screen options and a single one to the group options.
    if (config.GetValue("UseServerGroups") != "YES") return IDD_LOGIN;
    return Atoi(config.GetValue("NumberOfMonitors")) > 1 ? IDD_SCREEN_OPTIONS : IDD_SERVER_GROUP_OPTIONS;
}

int CTermPropWizardFinishDC_WS::OnWizardBack()
{
    StoreSettings();
    if (!m_pConfig) return 0;
    CNodeConfiguration& config = *m_pConfig;
    const int previous = config.FindWorkstationGroup(m_nPosition, false);
    if (previous >= 0) {
        m_nPosition = previous;
        return IDD_FINISH_DC_WS;
    }
    // Before the first display client the position is reset, so that coming forward again starts
    // at the first one.
    m_nPosition = -1;
    if (Kind() == KIND_USER || Kind() == KIND_USER_GROUP) return IDD_SERVERS;
    return Atoi(config.GetValue("NumberOfMonitors")) > 1 ? IDD_MULTI_MONITOR_TSG : IDD_SERVERS;
}
