/*
 * Turns each wide row of the old terminal table into a block of attribute rows, one tree row and
 * one permission row, built in memory and saved at the end of Run. The constructor drops rows with
 * repeated ids; from then on a row number means a row of m_old, and m_ids, m_parents,
 * m_firstAttributeRow and m_tree are indexed by it. Prepare must come first, then the parents,
 * then the cutting of loops, then the rows. Converting a group can rewrite the cells and
 * attributes of its members, so m_old changes while its rows are walked.
 */
#include "TerminalConversion.h"

#include "ConvertOldDatabase.h"
#include "DB_Row.h"
#include "ImportQueries.h"
#include "ImportValues.h"
#include "LogFile.h"
#include "StoredProcedures.h"
#include "UniqueKeyRows.h"

#include <algorithm>
#include <cctype>

// Picks the branch of ConvertColumn. AsItStands, Stripped, Password, Mac and Brevanes write just
// the row at hand; the others go through ApplyGroupRule, which can also change the members of a
// group.
enum class CTerminalConversion::Kind
{
    AsItStands,
    Stripped,
    Password,
    Mac,
    Servers,
    Brevanes,
    GroupRule,
    // The group rule, but a group never imposes it: its inheriting members take the value.
    GroupRuleNoImpose,
    ConnectionType,
    ShowSelector,
    AllowShadow,
};

struct CTerminalConversion::Conversion
{
    const char* oldColumn;
    // Empty for Servers, since ConvertServers names its two attributes itself.
    const char* attribute;
    Kind kind;
};

namespace {

using Kind = CTerminalConversion::Kind;

// Old columns not named here are not converted.
const CTerminalConversion::Conversion kConversions[] = {
    {"Name", "Name", Kind::AsItStands},
    {"MAC", "MAC", Kind::Mac},
    {"Model", "Model", Kind::AsItStands},
    {"ICASERVER", "", Kind::Servers},
    {"USERNAME", "Username", Kind::Stripped},
    {"PASSWORD", "Password", Kind::Password},
    {"DOMAIN", "Domain", Kind::Stripped},
    {"PUBAPP", "PublishedAppName", Kind::GroupRule},
    {"INITPROG", "InitialProgramName", Kind::GroupRule},
    {"VIDEO_MODE", "VideoMode", Kind::GroupRule},
    {"ICAENCRYPTION", "ICAEncryption", Kind::GroupRule},
    {"ICA_BROWSER", "ICABrowser", Kind::GroupRule},
    {"CUSTOM_MODELINE", "CustomModeline", Kind::GroupRule},
    {"REPLACEABLE", "Replaceable", Kind::GroupRule},
    {"DISABLED", "Disabled", Kind::GroupRuleNoImpose},
    {"PINGTIMEOUT", "PingTimeout", Kind::GroupRule},
    {"PINGRETRY", "PingRetry", Kind::GroupRule},
    {"ICAMONITORINTERVAL", "MonitorInterval", Kind::GroupRule},
    {"ENFORCEPRIMARY", "EnforcePrimary", Kind::GroupRule},
    {"PRIMARYRETRY", "EnforcePrimaryRetries", Kind::GroupRule},
    {"ICAALTERNATEADDRESS", "ICAAlternateAddress", Kind::GroupRule},
    {"BREVANE", "Brevanes", Kind::Brevanes},
    {"CONNTYPE", "ConnectionType", Kind::ConnectionType},
    {"USE_SERVER_GROUPS", "UseServerGroups", Kind::GroupRule},
    {"USE_MULTISESSION", "UseMultisession", Kind::GroupRule},
    {"SHOW_SELECTOR", "ShowSelector", Kind::ShowSelector},
    {"ENABLE_GROUP_HOTKEYS", "GroupHotkeysEnabled", Kind::GroupRule},
    {"GROUP_HOTKEY_PREV", "GroupHotkeyPrev", Kind::GroupRule},
    {"GROUP_HOTKEY_NEXT", "GroupHotkeyNext", Kind::GroupRule},
    {"GROUP_HOTKEY_STATE", "GroupHotkeyState", Kind::GroupRule},
    {"HOTKEYENABLED", "IFHotkeyEnabled", Kind::GroupRule},
    {"HOTKEYCODE", "IFHotkeyCode", Kind::GroupRule},
    {"HOTKEYSTATE", "IFHotkeyState", Kind::GroupRule},
    {"DISABLE_KEYS", "DisableKeys", Kind::GroupRule},
    {"ALLOW_SHADOW", "AllowShadow", Kind::AllowShadow},
    {"REDIRECTCOMPORTS", "RedirectCOMPorts", Kind::GroupRule},
    {"REDIRECTDRIVES", "RedirectDrives", Kind::GroupRule},
    {"REDIRECTPRINTERS", "RedirectPrinters", Kind::GroupRule},
    {"REDIRECTSOUND", "RedirectSound", Kind::GroupRule},
    {"REDIRECTSMARTCARDS", "RedirectSmartCards", Kind::GroupRule},
    {"EXPERIENCE_SETTING", "ExperienceSetting", Kind::GroupRule},
    {"ALLOWCLIENTCLOSE", "AllowClientClose", Kind::GroupRule},
    {"ALLOWCLIENTSIZING", "AllowClientSizing", Kind::GroupRule},
};

// With 600 rows, progress is called at rows 0, 256 and 512.
constexpr int kProgressRows = 256;

std::string Folded(const std::string& text)
{
    std::string folded = text;
    for (char& c : folded) c = char(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

// The pointer leads into the static table, so it can be kept per column; null makes ConvertRow
// pass over the column.
const CTerminalConversion::Conversion* FindConversion(const std::string& oldColumn)
{
    for (const auto& conversion : kConversions)
        if (EqualsNoCase(conversion.oldColumn, oldColumn)) return &conversion;
    return nullptr;
}

}  // namespace

CTerminalConversion::CTerminalConversion(CDBThread& database, const AssocArray& old, std::function<void()> progress)
    : m_database(database), m_progress(std::move(progress))
{
    KeepUniqueRows(old);
}

// Copies the kept rows into m_old with all columns in their old order, so the column numbers
// gathered here from the source table fit m_old too.
void CTerminalConversion::KeepUniqueRows(const AssocArray& old)
{
    std::vector<std::string> names, cells;
    for (int column = 0; column < old.GetColumnCount(); ++column) {
        names.push_back(old.GetColumnNameAt(column));
        // When two column names differ in case alone, emplace keeps the first.
        m_oldColumns.emplace(Folded(names.back()), column);
        m_conversions.push_back(FindConversion(names.back()));
    }
    // Rows are compared by the new object id, not by the text, because that id becomes the key of
    // the tree row.
    for (int row : UniqueKeyRows(old, "Terminals", "TermID", NewObjectId))
        for (int column = 0; column < old.GetColumnCount(); ++column) cells.push_back(old.GetAt(column, row));
    m_old = AssocArray(names, cells);
}

// A missing column reads as an empty cell, so old files with fewer columns need no special case.
const std::string& CTerminalConversion::Cell(int row, const char* column) const
{
    static const std::string none;
    const auto it = m_oldColumns.find(Folded(column));
    return it == m_oldColumns.end() ? none : m_old.GetAt(it->second, row);
}

// The tree is saved after all rows are converted, because SaveTree reads each row's Type from the
// finished m_terminals. If Prepare fails, the name server texts stay empty as well.
void CTerminalConversion::Run()
{
    if (m_old.GetRowCount() == 0 || !Prepare()) return;
    CollectNameServers();
    FindParents();
    CutParentLoops();
    for (int row = 0; row < m_old.GetRowCount(); ++row) {
        if (row % kProgressRows == 0 && m_progress) m_progress();
        ConvertRow(row);
    }
    SaveTree();
    SaveImportTable(m_database, m_terminals, "Terminals", false);
    SaveImportTable(m_database, m_permissions, "Permissions", false);
}

// Meant to run once: it appends to m_ids and m_members. Without the three schemas or the attribute
// defaults there is nothing to build rows from, so Run stops.
bool CTerminalConversion::Prepare()
{
    if (!LoadImportSchema(m_database, m_terminals, "Terminals") || !LoadImportSchema(m_database, m_tree, "Tree") ||
        !LoadImportSchema(m_database, m_permissions, "Permissions"))
        return false;
    CStoredProcedures procedures;
    procedures.TerminalDefaults(m_database, m_attributeSet);
    if (m_attributeSet.GetColumnCount() == 0) return false;
    m_attributeSet.RemoveColumn("GroupValue");
    m_attributeSet.RemoveColumn("ValueFromGroup");
    // Each old row gets a copy of the whole set, so an attribute's position in the set is also its
    // offset in that row's block.
    for (int64_t row = 0; row < m_attributeSet.GetRowCount(); ++row)
        m_attributeOffsets.emplace(Folded(m_attributeSet.GetString(row, "Attribute")), row);
    m_valueColumn = m_terminals.FindColumnIndex("Value");
    m_useGroupValueColumn = m_terminals.FindColumnIndex("UseGroupValue");
    m_terminalIdColumn = m_terminals.FindColumnIndex("TerminalId");

    // The results of these reads are not checked: a failure is reported in the event log and the
    // conversion goes on.
    ReadWholeTable(m_database, "TerminalServers", m_terminalServers);
    ReadWholeTable(m_database, "CorvisklineServers", m_managementServers);
    CDataTable accessGroups;
    ReadWholeTable(m_database, "AccessGroups", accessGroups);
    m_unrestricted = UnrestrictedAccessGroup(accessGroups);

    const int rows = m_old.GetRowCount();
    // ApplyGroupRule relies on -1 to tell members still to be converted from those whose
    // attributes are built.
    m_firstAttributeRow.assign(size_t(rows), -1);
    for (int row = 0; row < rows; ++row) {
        // All ids are known before the first row is converted, so a row can name a parent that
        // stands further down the file.
        m_ids.push_back(NewObjectId(Cell(row, "TermID")));
        m_members[Cell(row, "GROUP")].push_back(row);
        // Assignment, not emplace: of several rows with one name the last stays.
        m_lastRowByName[Cell(row, "Name")] = row;
    }
    return true;
}

// Each of the three texts is searched on its own, so they can come from different rows.
void CTerminalConversion::CollectNameServers()
{
    for (int row = 0; row < m_old.GetRowCount(); ++row) {
        if (m_nameServerDomain.empty()) m_nameServerDomain = Cell(row, "NSDOMAIN");
        if (m_searchDomain.empty()) m_searchDomain = Cell(row, "SEARCHDOMAIN");
        if (m_nameServer.empty()) m_nameServer = Cell(row, "NAMESERVER");
    }
}

// Fills m_parents with one entry per row, in row order. Names are matched without regard to case,
// and the first row of a name is the parent.
void CTerminalConversion::FindParents()
{
    std::unordered_map<std::string, int> firstByName;
    for (int row = 0; row < m_old.GetRowCount(); ++row) firstByName.emplace(Folded(Cell(row, "Name")), row);
    for (int row = 0; row < m_old.GetRowCount(); ++row) {
        const std::string& group = Cell(row, "GROUP");
        int parent = -1;
        // Just the exact text NONE means the top without a look-up; "none" would be looked up as a
        // group name.
        if (group != "NONE") {
            const auto it = firstByName.find(Folded(group));
            if (it != firstByName.end()) {
                parent = it->second;
            } else {
                GetLogFile().LogAlways("Old configuration: terminal %s names group %s, which does not exist; it is "
                                       "placed at the top\n",
                                       Cell(row, "Name").c_str(), group.c_str());
            }
        }
        m_parents.push_back(parent);
    }
}

// Follows the parents upwards from each row, marking the rows walked. A walk ends at the top, at a
// Done row, whose chain is known to end, or at a row of its own path, which is a loop. With L1
// below L2 and L2 below L1, the walk from L1 collects L1 and L2 and meets L1 again; L2 was walked
// last and goes to the top, while L1 stays below it.
void CTerminalConversion::CutParentLoops()
{
    enum : char { Unseen, OnPath, Done };
    std::vector<char> state(m_parents.size(), Unseen);
    for (size_t start = 0; start < m_parents.size(); ++start) {
        std::vector<int> path;
        int at = int(start);
        while (at >= 0 && state[size_t(at)] == Unseen) {
            state[size_t(at)] = OnPath;
            path.push_back(at);
            at = m_parents[size_t(at)];
        }
        if (at >= 0 && state[size_t(at)] == OnPath) {
            // The last row walked points back into its own chain: it goes to the top.
            const int closing = path.back();
            GetLogFile().LogAlways("Old configuration: the groups of terminal %s lead back to it; it is placed at "
                                   "the top\n",
                                   Cell(closing, "Name").c_str());
            m_parents[size_t(closing)] = -1;
        }
        // Later walks stop at these rows, so each row is walked once however long the chains are.
        for (int row : path) state[size_t(row)] = Done;
    }
}

// Appends the row's default attributes first and then lets the columns overwrite them, so an
// attribute without an old column keeps its default.
void CTerminalConversion::ConvertRow(int row)
{
    const int64_t id = m_ids[size_t(row)];
    const int64_t first = m_terminals.GetRowCount();
    m_terminals.AppendRows(m_attributeSet, 0, m_attributeSet.GetRowCount());
    for (int64_t at = first; at < m_terminals.GetRowCount(); ++at) m_terminals.SetInt64At(at, m_terminalIdColumn, id);
    // Must be set before the columns are converted: AttributeRow finds nothing while it is -1, and
    // SetValue would write nothing.
    m_firstAttributeRow[size_t(row)] = first;

    // One tree row per old row, in the same order; SaveTree depends on the two numbers being
    // equal.
    const int64_t treeRow = m_tree.AddRows(1);
    m_tree.SetInt64(treeRow, "TerminalId", id);
    const int parent = m_parents[size_t(row)];
    // Parent id 0 is the top of the tree.
    m_tree.SetInt64(treeRow, "ParentId", parent < 0 ? 0 : m_ids[size_t(parent)]);

    for (int column = 0; column < m_old.GetColumnCount(); ++column)
        if (const Conversion* conversion = m_conversions[size_t(column)]) ConvertColumn(row, column, *conversion);

    // Each imported object gets one permission row, for the group "Unrestricted"; the group id is
    // 0 when that group was not found.
    const int64_t permission = m_permissions.AddRows(1);
    m_permissions.SetString(permission, "objecttype", "terminal");
    m_permissions.SetInt64(permission, "objectid", id);
    m_permissions.SetInt64(permission, "accessgroup", m_unrestricted);
}

// Runs per cell in the old file's column order. Branches that copy UseGroupValue do so after
// ApplyGroupRule, which may just have set it.
void CTerminalConversion::ConvertColumn(int row, int column, const Conversion& conversion)
{
    const std::string cell = m_old.GetAt(column, row);
    switch (conversion.kind) {
    case Kind::AsItStands: SetValue(row, conversion.attribute, cell); break;
    case Kind::Stripped: SetValue(row, conversion.attribute, StripTildes(cell)); break;
    case Kind::Password: SetValue(row, conversion.attribute, ScrambledOldPassword(cell)); break;
    case Kind::Mac:
        SetValue(row, "MAC", cell);
        // A MAC cell of exactly "GROUP" makes the row a group. SaveTree reads this Type back to
        // put groups first.
        SetValue(row, "Type", cell == "GROUP" ? "Group" : "Terminal");
        break;
    case Kind::Servers: ConvertServers(row, column); break;
    case Kind::Brevanes:
        SetValue(row, conversion.attribute, CConvertOldDatabase::MapServerList(cell, m_managementServers));
        break;
    case Kind::GroupRule: ApplyGroupRule(row, column, conversion.attribute, StripTildes(cell), true); break;
    case Kind::GroupRuleNoImpose: ApplyGroupRule(row, column, conversion.attribute, StripTildes(cell), false); break;
    case Kind::ConnectionType:
        ApplyGroupRule(row, column, conversion.attribute, StripTildes(cell), true);
        SetValue(row, "UseMetaframe", Cell(row, "PUBAPP") == "METAFRAME" ? "YES" : "NO");
        break;
    case Kind::ShowSelector:
        ApplyGroupRule(row, column, conversion.attribute, StripTildes(cell), true);
        // These three have no old column of their own and follow the selector's UseGroupValue.
        for (const char* to : {"AutoHideSelector", "SelectorSize", "EnableGroupHotWindows"})
            CopyUseGroupValue(row, conversion.attribute, to);
        break;
    case Kind::AllowShadow:
        ApplyGroupRule(row, column, conversion.attribute, StripTildes(cell), true);
        CopyUseGroupValue(row, conversion.attribute, "AllowInteractiveShadow");
        break;
    }
}

// The ICASERVER cell lists either servers or server groups, and USE_SERVER_GROUPS says which. One
// of the two attributes gets the list and the other an empty text.
void CTerminalConversion::ConvertServers(int row, int column)
{
    const std::string cell = m_old.GetAt(column, row);
    std::string useGroups = Cell(row, "USE_SERVER_GROUPS");
    if (HasTilde(useGroups)) {
        // One level up, the group's cell as it stands.
        const auto group = m_lastRowByName.find(Cell(row, "GROUP"));
        // A GROUP text that names no row gives an empty text, which is not YES, so the list is
        // read as servers.
        useGroups = group == m_lastRowByName.end() ? std::string() : Cell(group->second, "USE_SERVER_GROUPS");
    }
    std::string servers, groups;
    if (useGroups == "YES") {
        CStringArrayEx items;
        // Set before the split, so that a group listed twice is kept once.
        items.SetAllowDuplicates(false);
        items.Split(StripTildes(cell));
        groups = items.Join();
    } else {
        servers = CConvertOldDatabase::MapServerList(cell, m_terminalServers);
    }
    ApplyGroupRule(row, column, "TerminalServer", servers, true);
    ApplyGroupRule(row, column, "TerminalServerGroup", groups, true);
}

// Sets the row's own attribute and, for a group, settles what its members inherit. Say a group has
// VIDEO_MODE "5" and members with "~" and "7": not all inherit, so the first member gets "5" and
// the second keeps "7". Were both "~", the group's UseGroupValue would become 1 and the members
// would stay untouched.
void CTerminalConversion::ApplyGroupRule(int row, int column, const std::string& attribute, const std::string& value,
                                         bool groupMayImpose)
{
    SetValue(row, attribute, value);
    if (Cell(row, "Model") != "GROUP") return;
    const auto found = m_members.find(Cell(row, "Name"));
    std::vector<int> members;
    // A group that names itself as its group must not count as its own member.
    if (found != m_members.end())
        for (int member : found->second)
            if (member != row) members.push_back(member);
    // True for an empty list too, so a group without members gets UseGroupValue when it may
    // impose.
    const bool allInherit = std::all_of(members.begin(), members.end(),
                                        [&](int member) { return HasTilde(m_old.GetAt(column, member)); });
    if (allInherit && groupMayImpose) {
        const int64_t at = AttributeRow(row, attribute);
        if (at >= 0) m_terminals.SetInt64At(at, m_useGroupValueColumn, 1);
        return;
    }
    const std::string groupCell = StripTildes(m_old.GetAt(column, row));
    for (int member : members) {
        // A member without the mark has a setting of its own, which stays.
        if (!HasTilde(m_old.GetAt(column, member))) continue;
        // The cell takes the group's old text, not value, because a member still to come is
        // converted from its cell. Its "~" is gone then, so it counts as having its own setting.
        m_old.SetAt(column, member, groupCell);
        // A member converted earlier is not visited again, so its attribute is written now.
        if (m_firstAttributeRow[size_t(member)] >= 0) SetValue(member, attribute, value);
    }
}

// With a set of 80 attributes, the third old row starts at 160, and the attribute at offset 5 is
// row 165.
int64_t CTerminalConversion::AttributeRow(int row, const std::string& attribute) const
{
    const int64_t first = m_firstAttributeRow[size_t(row)];
    const auto offset = m_attributeOffsets.find(Folded(attribute));
    if (first < 0 || offset == m_attributeOffsets.end()) return -1;
    return first + offset->second;
}

// An attribute that the database's default set does not have is passed over silently.
void CTerminalConversion::SetValue(int row, const std::string& attribute, const std::string& value)
{
    const int64_t at = AttributeRow(row, attribute);
    if (at >= 0) m_terminals.SetStringAt(at, m_valueColumn, value);
}

// Copies just the flag, not the value; if either attribute is missing, nothing changes.
void CTerminalConversion::CopyUseGroupValue(int row, const std::string& from, const std::string& to)
{
    const int64_t source = AttributeRow(row, from);
    const int64_t target = AttributeRow(row, to);
    if (source >= 0 && target >= 0)
        m_terminals.SetInt64At(target, m_useGroupValueColumn, m_terminals.GetInt64At(source, m_useGroupValueColumn));
}

void CTerminalConversion::SaveTree()
{
    // Groups reach the database before the terminals below them.
    std::vector<bool> isGroup;
    // Taken from the converted Type attribute, so a row without one counts as no group.
    for (int row = 0; row < m_old.GetRowCount(); ++row) {
        const int64_t type = AttributeRow(row, "Type");
        isGroup.push_back(type >= 0 && m_terminals.GetStringAt(type, m_valueColumn) == "Group");
    }
    // The same table is saved twice, first with the groups marked, then with the rest.
    for (bool groups : {true, false}) {
        for (int64_t row = 0; row < m_tree.GetRowCount(); ++row) {
            // Clearing drops the marks of the pass before, so each save has just its own rows
            // marked.
            m_tree.ClearRowState(row);
            if (isGroup[size_t(row)] == groups) m_tree.SetRowState(row, 2);
        }
        // Keys are written along, because TerminalId was set here from the old number.
        SaveImportTable(m_database, m_tree, "Tree", true);
    }
}
