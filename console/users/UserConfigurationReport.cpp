// The Configuration tab of the user page: the user's or group's effective settings in captioned
// sections. On a group a gated row shows only when the group inherits it or sets it for its
// members.
#include "UserViewPage.h"

#include "AttributeNumbers.h"
#include "ConsoleDocument.h"
#include "PageHost.h"
#include "HotKeyList.h"
#include "ListCtrlEx.h"
#include "Server.h"
#include "TerminalServerList.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Reads the UserProps result, which has one row per attribute. It keeps a reference to the table,
// not a copy, so the table must outlive it and must not be replaced meanwhile.
class CUserRows
{
public:
    CUserRows(const CDataTable& rows, bool group) : m_rows(rows), m_group(group) {}

    std::string Value(const std::string& attribute) const
    {
        return m_rows.LookupStringByString("Attribute", attribute, "GroupValue");
    }
    // Zero when the value is the object's own, otherwise the id of the group it is inherited from;
    // FillConfiguration uses it as an object id for the access groups.
    int64_t FromGroup(const std::string& attribute) const
    {
        return m_rows.LookupInt64ByString("Attribute", attribute, "ValueFromGroup");
    }
    int Image(const std::string& attribute) const { return FromGroup(attribute) != 0 ? 1 : 0; }
    // A user's rows always show. For a group, ValueFromGroup 0 with UseGroupValue 0 hides the row,
    // and either one being nonzero shows it.
    bool Shown(const std::string& attribute) const
    {
        return !m_group || FromGroup(attribute) != 0 || m_rows.LookupIntByString("Attribute", attribute, "UseGroupValue") != 0;
    }
    // Both arguments are attribute names, not values: the key code and the modifier state are
    // looked up here and read as leading integers.
    std::string HotKey(const std::string& code, const std::string& state) const
    {
        return FormatHotKey(LeadingInt(Value(code)), unsigned(LeadingInt(Value(state))));
    }

    // A gated row of the attribute's own value, or of a text under the attribute's rule.
    void Attribute(PropLVItemList& section, const std::string& caption, const std::string& attribute) const
    {
        section.AppendGroupValueRow(caption, attribute, m_rows, m_group);
    }
    void Text(PropLVItemList& section, const std::string& caption, const std::string& text, const std::string& attribute) const
    {
        section.AppendGroupValueTextRow(caption, text, attribute, m_rows, m_group);
    }

private:
    const CDataTable& m_rows;
    const bool m_group;
};

constexpr const char* kTerminalSetting = "Use Terminal Setting";

// Name and card number are appended without a gate, so a group shows them too, while the two
// Windows rows follow their attributes' rule.
void AddIdentification(PropLVItemList& section, const CUserRows& user)
{
    section.AppendRow("Name", user.Value("Name"), user.Image("Name"));
    if (!user.Value("CardNumber").empty()) section.AppendRow("CardNumber", user.Value("CardNumber"), user.Image("CardNumber"));
    std::string name = user.Value("WindowsUsername");
    std::string domain = user.Value("Domain");
    // Only an exact "NO" turns the terminal's login off; an empty value counts as on. It replaces
    // name and domain and wins over the next test, which replaces the name alone: with "NO" here,
    // UseCKUserLogin "YES" and domain "PLANT", the domain row still reads "PLANT".
    if (user.Value("UseTerminalLogin") != "NO")
        name = domain = kTerminalSetting;
    else if (user.Value("UseCKUserLogin") != "NO")
        name = "Use Corviskline User Setting";
    user.Text(section, "Windows UserName", name, "WindowsUsername");
    user.Text(section, "Windows Domain", domain, "Domain");
}

void AddInterfaceOptions(PropLVItemList& section, const CUserRows& user, int version)
{
    const std::pair<const char*, const char*> selector[] = {{"Show Display Client Selector Menu", "ShowSelector"},
                                                            {"Auto-Hide Display Client Selector Menu", "AutoHideSelector"},
                                                            {"Enable Screen-Edge Group Selection", "EnableGroupHotWindows"}};
    // Unless this is "NO", the rows keep their captions and gates but show the terminal's setting,
    // and the tiling rows are left out altogether.
    if (user.Value("UseTerminalSelectorSettings") != "NO") {
        for (const auto& [caption, attribute] : selector) user.Text(section, caption, kTerminalSetting, attribute);
    } else {
        for (const auto& [caption, attribute] : selector) user.Attribute(section, caption, attribute);
        // Servers below version 9 get no tiling rows; from 9 on, the details follow only when
        // tiling itself is "YES".
        if (version >= 9) {
            user.Attribute(section, "Enable Tiling", "EnableTiling");
            if (user.Value("EnableTiling") == "YES")
                for (const auto& [caption, attribute] : std::vector<std::pair<const char*, const char*>>{
                         {"Show Tile Grid", "TileShowGrid"},
                         {"Tile Inactivity Time", "TileInactiveTime"},
                         {"Tile on Display Client Selector Activation", "TileOnGroupSelectorActivation"},
                         {"Tile at Startup", "TileOnStartup"},
                         {"Tile on Right-click", "TileOnRightClick"},
                         {"Include Main Menu as Tile", "TileWithMainMenu"},
                         {"Interactive Tile", "TileInteractive"}})
                    user.Attribute(section, caption, attribute);
        }
    }
    user.Attribute(section, "Use Terminal Hotkeys", "UseTerminalHotkeys");
    // Again only "NO" brings in the object's own keys; with anything else the row above says
    // enough.
    if (user.Value("UseTerminalHotkeys") == "NO") {
        // The text is built from the code and the state, but the row is gated by IFHotkeyEnabled,
        // so it shows or hides with the switch and not with the key.
        user.Text(section, "Fallomir Hotkey",
                  user.Value("IFHotkeyEnabled") == "ENABLED" ? user.HotKey("IFHotkeyCode", "IFHotkeyState") : "Disabled",
                  "IFHotkeyEnabled");
        if (user.Value("GroupHotkeysEnabled") != "YES") {
            user.Text(section, "Group Hotkeys", "Disabled", "GroupHotkeysEnabled");
        } else {
            // Next and previous have a key each but share one modifier state, GroupHotkeyState.
            user.Text(section, "Group Hotkey - Next", user.HotKey("GroupHotkeyNext", "GroupHotkeyState"), "GroupHotkeyNext");
            user.Text(section, "Group Hotkey - Previous", user.HotKey("GroupHotkeyPrev", "GroupHotkeyState"), "GroupHotkeyPrev");
        }
    }
    const bool terminalMenu = user.Value("UseTerminalMenuSettings") != "NO";
    // These two rows appear in either case; the menu setting decides only whether they show the
    // terminal's text or their own value.
    for (const auto& [caption, attribute] : {std::pair{"Show Switch User Menu", "ShowMainMenu"}, std::pair{"Allow Restart", "AllowRestart"}}) {
        if (terminalMenu)
            user.Text(section, caption, kTerminalSetting, attribute);
        else
            user.Attribute(section, caption, attribute);
    }
    user.Attribute(section, "Inactivity Timeout", "InactivityTimeout");
    user.Attribute(section, "Reset Sessions on Logout", "ResetSessions");
    user.Attribute(section, "Activate User Group at Log In", "ActivateUserGroupOnLogin");
    // The value is read as a hexadecimal number and reduced to yes or no: "0" gives "NO", "4"
    // gives "YES".
    user.Text(section, "Terminal Effects", LeadingHex(user.Value("TerminalEffects")) != 0 ? "YES" : "NO", "TerminalEffects");
}

// The names of the access groups of the object whose `Permissions` apply.
std::vector<std::string> AccessGroupNames(CServer& server, int64_t objectId)
{
    CComSqlQuery query;
    query.SetTable("Permissions", CConstructSql::StatementSelect);
    query.AddColumnAs("AccessGroups.Name", "Name");
    query.AddJoinOn("AccessGroups", "permissions.accessgroup = accessgroups.id", "", "join");
    // The type stays "user" for groups as well, since the caller may pass a group's id. This
    // condition carries the "AND" that joins it to the next; the last one carries none.
    query.AddWhereString("objecttype", "user", "=", "AND", true);
    query.AddWhereInt64("objectid", objectId, "=", "");
    CDataTable groups;
    server.Query(query, groups);
    std::vector<std::string> names;
    for (int64_t row = 0; row < groups.GetRowCount(); ++row) names.push_back(groups.GetString(row, "Name"));
    return names;
}

}  // namespace

// Asks the server for the effective settings first, then builds each section as a list of its own
// and appends it, so a section whose rows were all gated away can be dropped with its header.
void UserViewPage::FillConfiguration(CServer& server, bool group)
{
    // The request takes its argument as a table: one row holding the id of the object shown.
    CDataTable input;
    input.AddColumn("Id", 3);
    input.AddRows(1);
    input.SetInt64(0, "Id", m_objectId);
    CDataTable table;
    server.Execute("UserProps", &input, &table);
    // The connection can be lost during the call. Returning before the clear keeps the rows shown
    // so far instead of emptying the page.
    if (!server.IsConnected()) return;
    m_rows->clear();
    const CUserRows user(table, group);
    // Writes header, rows and a blank spacer row. An empty section leaves nothing behind unless
    // `always` is set, so no header stands alone.
    const auto section = [this](const std::string& caption, const PropLVItemList& rows, bool always) {
        if (rows.empty() && !always) return;
        AddHeaderRow(caption, "", 0);
        AddRows(rows);
        AddRow(" ", " ", 0);
    };

    PropLVItemList identification;
    AddIdentification(identification, user);
    section("Identification", identification, true);

    PropLVItemList properties;
    // Tested here once, because AppendRow and AppendListRows are not given the table and cannot
    // gate the rows themselves.
    if (user.Shown("TerminalServerGroup")) {
        const int image = user.Image("TerminalServerGroup");
        if (user.Value("SelectTerminalServerGroups") != "YES") {
            properties.AppendRow("Display Clients", "Not Selected", image);
        } else {
            CTerminalServerList list(&server, "TerminalServerGroups", "Id", "Name");
            // Without a view there is no document to take the group names from, and the list goes
            // without a lookup table.
            if (m_view) list.SetLookupTable(&m_view->GetDocument().TerminalServerGroups);
            list.SetFromIdList(user.Value("TerminalServerGroup"));
            std::vector<std::string> names(list.begin(), list.end());
            // "None" means selection is on but no name was found, as against "Not Selected" above,
            // where it is off.
            if (names.empty()) names.push_back("None");
            properties.AppendListRows(names, "Display Clients", image);
        }
    }
    section("Properties", properties, false);

    PropLVItemList options;
    AddInterfaceOptions(options, user, server.Version);
    section("Terminal Interface Options", options, false);

    PropLVItemList passwords;
    for (const auto& [caption, attribute] : std::vector<std::pair<const char*, const char*>>{
             {"Require User to Change Password", "RequirePasswordChange"},
             {"Allow User to Change Password", "AllowPasswordChange"},
             {"Password Change Interval", "PasswordChangeInterval"},
             {"Minimum Password Length", "MinimumPasswordLength"},
             {"Password Must Contain a Number", "PasswordMustHaveNumber"},
             {"Password Must Contain a Capital Letter", "PasswordMustHaveCapital"},
             {"Password Must Contain a Symbol", "PasswordMustHaveSymbol"}})
        user.Attribute(passwords, caption, attribute);
    section("Password Maintenance Options", passwords, false);

    if (user.Shown("Permissions")) {
        const int64_t from = user.FromGroup("Permissions");
        // Inherited permissions belong to the group they come from. For object 12 with
        // ValueFromGroup 5 the access groups of 5 are listed with image 1; with 0 those of 12 are
        // listed with image 0.
        std::vector<std::string> names = AccessGroupNames(server, from != 0 ? from : m_objectId);
        if (names.empty()) names.push_back("None");
        PropLVItemList access;
        access.AppendListRows(names, "Member Of", user.Image("Permissions"));
        section("Sentrel Access Groups", access, true);
    }

    PropLVItemList shadow;
    user.Attribute(shadow, "Allow Shadowing", "AllowShadow");
    user.Attribute(shadow, "Allow Interactive Shadowing", "AllowInteractiveShadow");
    section("Shadow Options", shadow, false);
    // Has to come before FitCaptions, which measures the captions held by the list control.
    ShowItems();
    FitCaptions();
}

void UserViewPage::FitCaptions()
{
    if (!m_mainList) return;
    // The longest captions (tiling, passwords) run past the default width; the row image and a
    // margin come before the text.
    int widest = 0;
    for (int item = 0; item < m_mainList->GetItemCount(); ++item)
        widest = std::max(widest, m_mainList->GetStringWidth(m_mainList->GetItemText(item, 0)));
    // Only ever widens the column. At a width of 200, a widest caption of 210 gives 250, while one
    // of 150 needs 190 and leaves it at 200.
    m_mainList->SetColumnWidth(0, std::max(m_mainList->GetColumnWidth(0), widest + 40));
}
