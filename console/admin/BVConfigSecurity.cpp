/*
 * Edits which rights each Windows user group has on the server, one group at a time. A group's
 * rights are a bit mask in its row of Config->Permissions; the rights themselves are rows of
 * m_rights, and the two lists carry those row numbers as item ids. ShowRights splits the mask into
 * the lists and StoreRights joins the allowed list back into a mask. StoreRights writes to the row
 * m_current, so it has to run before m_current or the lists move on to another group.
 */
#include "BVConfigSecurity.h"

#include "AdminIds.h"
#include "BrevaneNodeConfiguration.h"
#include "DlgTemplateBuilder.h"
#include "GetString.h"
#include "QtText.h"
#include "Server.h"
#include "StringEx.h"
#include "UserPrompts.h"
#include "VyxIndexedListControl.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <vector>

namespace {

struct Right
{
    const char* name;
    const char* description;
    int64_t mask;
};
// Used for servers below version 10 and when there is no server. A mask may hold more than one
// bit: Connect is 3, which is 1 and 2 together.
constexpr Right kBuiltInRights[] = {
    {"Connect", "Users are allowed to connect to Corviskline Server", 3},
    {"Shadow", "Users are allowed to shadow terminals", 4},
    {"Interactive Shadow", "Users are allowed to shadow terminals interactively", 8},
    {"Administer Terminal Servers",
     "Users are allowed to kill processes, reset sessions, log off users, connect to terminal servers and reboot "
     "terminal servers",
     64},
    {"Administer Corviskline Servers", "Users are allowed to administer Corviskline servers.", 16},
    {"Create Terminals / Users",
     "Users are allowed to create new terminals, users, terminal servers, and application groups.", 1024},
    {"Modify Terminals / Users",
     "Users are allowed to edit existing terminals, user, terminal servers and application groups.", 512},
    {"Install Files", "Users are allowed to install new firmware, termcap, modules, and to restore configurations.",
     128},
    {"Reboot / Calibrate Terminals",
     "Users are allowed to reboot terminals, restart terminals and calibrate touchscreens.", 32},
};

} // namespace

CBVConfigSecurity::CBVConfigSecurity() : CBVConfigPage(IDD_BVCONFIG_SECURITY, 272, 273, 0) {}

void CBVConfigSecurity::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddStatic("Windows User Group", 0, QRect(7, 2, 80, 9), -1);
    builder.AddComboBox(0, QRect(88, 0, 108, 60), IDC_GROUP_COMBO);
    builder.AddButton("Add Group", 0, QRect(200, 0, 50, 14), IDC_ADD_USER_GROUP);
    builder.AddButton("Delete Group", 0, QRect(254, 0, 56, 14), IDC_DELETE_GROUP);
    builder.AddGroupBox("Windows User Group Permissions", 0, QRect(7, 18, 303, 100), IDC_RIGHTS_BOX);
    builder.AddStatic("Available", 0, QRect(14, 29, 100, 8), -1);
    builder.AddControl<VyxIndexedListControl>(QRect(14, 38, 140, 76), IDC_RIGHTS_AVAILABLE);
    builder.AddStatic("Allowed", 0, QRect(163, 29, 100, 8), -1);
    builder.AddControl<VyxIndexedListControl>(QRect(163, 38, 140, 76), IDC_RIGHTS_ALLOWED);
    static_cast<QLabel*>(builder.AddStatic("", 0, QRect(7, 121, 303, 20), IDC_RIGHT_DESCRIPTION))->setWordWrap(true);
}

VyxIndexedListControl& CBVConfigSecurity::List(int id) const { return *Item<VyxIndexedListControl>(id); }

void CBVConfigSecurity::OnInitDialog()
{
    auto* combo = Item<QComboBox>(IDC_GROUP_COMBO);
    // activated fires only for the user's choice, not for setCurrentIndex, so code that changes
    // the selection must update m_current and call ShowRights itself.
    Handle(combo, &QComboBox::activated, [this] { OnSelectGroup(); });
    Handle(Item<QPushButton>(IDC_ADD_USER_GROUP), &QPushButton::clicked, [this] { OnAddGroup(); });
    Handle(Item<QPushButton>(IDC_DELETE_GROUP), &QPushButton::clicked, [this] { OnDeleteGroup(); });
    Handle(&List(IDC_RIGHTS_AVAILABLE), &VyxListControl::doubleClicked, [this] { OnAllow(); });
    Handle(&List(IDC_RIGHTS_ALLOWED), &VyxListControl::doubleClicked, [this] { OnDisallow(); });
    for (int id : {IDC_RIGHTS_AVAILABLE, IDC_RIGHTS_ALLOWED}) {
        VyxIndexedListControl& list = List(id);
        list.SetReportView(false);
        list.setSelectionMode(QAbstractItemView::ExtendedSelection);
        // The window is the context object, so these connections end with it. Since list is itself
        // a reference, the capture refers to the widget and stays valid after the loop.
        QObject::connect(&list, &VyxListControl::mouseHover, GetWindow(),
                         [this, &list](QPoint position) { Guarded([this, &list, position] { OnHover(list, position); }); });
        QObject::connect(&list, &VyxListControl::mouseLeave, GetWindow(),
                         [this] { Item<QLabel>(IDC_RIGHT_DESCRIPTION)->clear(); });
    }
}

void CBVConfigSecurity::LoadRights()
{
    m_rights.Clear();
    m_rightsLoaded = false;
    CServer* server = Config->GetServer();
    if (server && server->Version >= 10) {
        CDataTable input;
        // From version 10 on the server's answer is the only source: a failed call does not fall
        // back to the built-in table but leaves m_rights empty. An answer counts only with all
        // three columns and at least one row.
        const bool executed = server->Execute("GetBrevaneRoles", &input, &m_rights);
        m_rightsLoaded = executed && m_rights.FindColumn("Name") && m_rights.FindColumn("Description") &&
                         m_rights.FindColumn("MaskValue") && m_rights.GetRowCount() > 0;
        if (!m_rightsLoaded) m_rights.Clear();
        return;
    }
    m_rights.AddColumn("Name", 1);
    m_rights.AddColumn("Description", 1);
    m_rights.AddColumn("MaskValue", 3);
    for (const Right& right : kBuiltInRights) {
        const int64_t row = m_rights.AddRows(1);
        m_rights.SetString(row, "Name", right.name);
        m_rights.SetString(row, "Description", right.description);
        m_rights.SetInt64(row, "MaskValue", right.mask);
    }
    m_rightsLoaded = true;
}

void CBVConfigSecurity::FillGroups()
{
    auto* combo = Item<QComboBox>(IDC_GROUP_COMBO);
    combo->clear();
    const CDataTable& groups = Config->Permissions.Rows;
    if (!groups.FindColumn("GroupName")) return;
    for (int64_t row = 0; row < groups.GetRowCount(); ++row)
        combo->addItem(ToQ(groups.GetString(row, "GroupName")), QVariant::fromValue<qlonglong>(row));
    // Sorting moves each text together with its row number, so the first entry need not be row 0.
    // Adding to an empty combo selects an entry, which the reset to -1 undoes; the caller picks
    // the group.
    combo->model()->sort(0);
    combo->setCurrentIndex(-1);
}

void CBVConfigSecurity::OnSetActive()
{
    LoadRights();
    FillGroups();
    auto* combo = Item<QComboBox>(IDC_GROUP_COMBO);
    if (combo->count() > 0) combo->setCurrentIndex(0);
    m_current = SelectedGroup();
    ShowRights();
    for (int id : {IDC_RIGHTS_AVAILABLE, IDC_RIGHTS_ALLOWED}) {
        List(id).SetHoverRelay(GetWindow(), true);
        List(id).SetHoverTime(50);
    }
}

int64_t CBVConfigSecurity::SelectedGroup() const
{
    const auto* combo = Item<QComboBox>(IDC_GROUP_COMBO);
    return combo->currentIndex() < 0 ? -1 : combo->currentData().toLongLong();
}

bool CBVConfigSecurity::IsProtected(int64_t row) const
{
    return Config->Permissions.Rows.GetString(row, "GroupName") == kProtectedGroup;
}

void CBVConfigSecurity::ShowRights()
{
    VyxIndexedListControl& available = List(IDC_RIGHTS_AVAILABLE);
    VyxIndexedListControl& allowed = List(IDC_RIGHTS_ALLOWED);
    available.DeleteAllItems();
    allowed.DeleteAllItems();
    const int64_t group = SelectedGroup();
    if (group < 0) return;
    // Disabled lists take no double clicks, which is what keeps OnAllow and OnDisallow away from
    // the protected group.
    const bool editable = !IsProtected(group);
    available.setEnabled(editable);
    allowed.setEnabled(editable);
    const int64_t permissions = Config->Permissions.Rows.GetInt64(group, "Permissions");
    for (int64_t row = 0; row < m_rights.GetRowCount(); ++row) {
        // One shared bit is enough to count as allowed. With the built-in table, permissions 67
        // put Connect (3) and Administer Terminal Servers (64) under Allowed and the rest under
        // Available.
        VyxIndexedListControl& list = (permissions & m_rights.GetInt64(row, "MaskValue")) != 0 ? allowed : available;
        list.AddItem(m_rights.GetString(row, "Name"), row);
    }
}

int64_t CBVConfigSecurity::MaskOf(const std::vector<int64_t>& rights) const
{
    // For the built-in rows 0, 1 and 2 this gives 3 | 4 | 8 = 15; no rights give 0.
    int64_t mask = 0;
    for (int64_t right : rights) mask |= m_rights.GetInt64(right, "MaskValue");
    return mask;
}

void CBVConfigSecurity::StoreRights()
{
    // An empty allowed list would be stored as 0, so nothing is written when the rights were not
    // loaded, when m_current is no valid row, or for the protected group.
    if (!m_rightsLoaded || m_current < 0 || m_current >= Config->Permissions.Rows.GetRowCount() ||
        IsProtected(m_current))
        return;
    std::vector<int64_t> rights;
    List(IDC_RIGHTS_ALLOWED).GetAllIds(rights);
    const int64_t permissions = MaskOf(rights);
    if (Config->Permissions.Rows.GetInt64(m_current, "Permissions") != permissions)
        Config->Permissions.Rows.SetInt64(m_current, "Permissions", permissions);
}

void CBVConfigSecurity::OnSelectGroup()
{
    // The lists still show the old group here, so its rights are stored under the old m_current
    // before the new selection is taken over.
    StoreRights();
    m_current = SelectedGroup();
    ShowRights();
}

void CBVConfigSecurity::OnAllow()
{
    const int64_t group = SelectedGroup();
    if (!m_rightsLoaded || group < 0) return;
    std::vector<int64_t> rights;
    List(IDC_RIGHTS_AVAILABLE).GetSelectedIds(rights);
    // The new bits are added to the stored mask and ShowRights rebuilds both lists from it, so no
    // item is moved by hand. Permissions 3 with Shadow selected become 3 | 4 = 7.
    const int64_t permissions = Config->Permissions.Rows.GetInt64(group, "Permissions") | MaskOf(rights);
    Config->Permissions.Rows.SetInt64(group, "Permissions", permissions);
    ShowRights();
}

void CBVConfigSecurity::OnDisallow()
{
    const int64_t group = SelectedGroup();
    if (!m_rightsLoaded || group < 0) return;
    VyxIndexedListControl& allowed = List(IDC_RIGHTS_ALLOWED);
    // The mask is rebuilt from the rights that are left: taking Shadow out of 7 leaves Connect and
    // stores 3. A bit shared by two rights thus stays while one of them remains.
    allowed.DeleteSelectedItems();
    std::vector<int64_t> rights;
    allowed.GetAllIds(rights);
    Config->Permissions.Rows.SetInt64(group, "Permissions", MaskOf(rights));
    ShowRights();
}

void CBVConfigSecurity::OnAddGroup()
{
    std::string name;
    if (CGetString("New Windows Group", "Enter Windows User Group Name", name, GetWindow()).DoModal() != IDOK) return;
    CDataTable& groups = Config->Permissions.Rows;
    if (!groups.FindColumn("GroupName") || !groups.FindColumn("Permissions")) return;
    // Names that differ only in case count as the same group, and the check comes before any
    // change to the table.
    for (int64_t row = 0; row < groups.GetRowCount(); ++row)
        if (EqualNoCase(groups.GetString(row, "GroupName"), name)) {
            UserPrompts().MessageBox("Group already exists", "Duplicate Group Name", MB_OK);
            return;
        }
    StoreRights();
    Config->Permissions.AddNewRow();
    // The new row is taken to be the last one. It starts with mask 3, which is Connect in the
    // built-in table.
    const int64_t row = groups.GetRowCount() - 1;
    groups.SetString(row, "GroupName", name);
    groups.SetInt64(row, "Permissions", 3);
    auto* combo = Item<QComboBox>(IDC_GROUP_COMBO);
    combo->addItem(ToQ(name), QVariant::fromValue<qlonglong>(row));
    combo->model()->sort(0);
    // Sorting may have put the new entry anywhere, so it is found by its row number.
    combo->setCurrentIndex(combo->findData(QVariant::fromValue<qlonglong>(row)));
    m_current = row;
    ShowRights();
}

void CBVConfigSecurity::OnDeleteGroup()
{
    const int64_t group = SelectedGroup();
    if (group < 0) return;
    if (IsProtected(group)) {
        UserPrompts().MessageBox("This group cannot be deleted", "Error", MB_OK);
    } else {
        Config->Permissions.DeleteRowAt(group);
        // The lists still hold the deleted group's rights. With m_current at -1, StoreRights
        // cannot write them to whichever row has that number now.
        m_current = -1;
    }
    // A deletion can change the row numbers kept in the combo's entries, so they are rebuilt. No
    // group is selected afterwards, and ShowRights leaves both lists empty.
    FillGroups();
    ShowRights();
}

void CBVConfigSecurity::OnHover(VyxIndexedListControl& list, QPoint position)
{
    // The position is relative to the window, while indexAt expects viewport coordinates.
    const QModelIndex index = list.indexAt(list.viewport()->mapFrom(GetWindow(), position));
    auto* description = Item<QLabel>(IDC_RIGHT_DESCRIPTION);
    if (!index.isValid()) {
        description->clear();
        return;
    }
    const int64_t right = list.GetItemId(index.row());
    description->setText(right >= 0 && right < m_rights.GetRowCount() ? ToQ(m_rights.GetString(right, "Description"))
                                                                       : QString());
}

bool CBVConfigSecurity::Leave()
{
    StoreRights();
    return true;
}
