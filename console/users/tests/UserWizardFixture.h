/*
 * Builds the attribute rows, scripted server replies and wizard sheet that a test needs to walk
 * through a user's or group's property pages. A test calls MakeNew or MakeExisting first, which
 * loads config from the default attributes plus the test's changes and queues the display client
 * replies, and then MakeSheet, which puts a wizard over that config. The helpers that read
 * headers, type text or count calls work on the sheet and the transport these steps leave behind.
 * Replies are matched by fragments of statement text, so a reworded statement no longer finds its
 * answer here.
 */
#pragma once
// The whole user wizard over a user or group with every attribute of the server's defaults, on a
// server whose display clients and statements a script answers; the pages' fixture drives it.
#include "DialogButtons.h"
#include "IPAddressCtrl.h"
#include "UserPagesFixture.h"
#include "UserPropWizard.h"

#include <QLineEdit>

// Every attribute of a user with the server's defaults ("UserDefaults").
inline std::vector<std::pair<std::string, std::string>> UserDefaultAttributes()
{
    // The order counts as much as the values: WizardRows derives each row id from the position in
    // this list, so an attribute inserted in the middle shifts the ids of all that follow it, also
    // in recorded statements that name a row. Numbers and flags are kept as text.
    return {{"Type", "User"},
            {"Name", ""},
            {"UseServerGroups", "YES"},
            {"SelectTerminalServerGroups", ""},
            {"TerminalServerGroup", ""},
            {"Password", ""},
            {"RequirePasswordChange", "NO"},
            {"AllowPasswordChange", "NO"},
            {"PasswordChangeInterval", "0"},
            {"PasswordChangeTimestamp", "0"},
            {"MinimumPasswordLength", "0"},
            {"PasswordMustHaveNumber", "NO"},
            {"PasswordMustHaveCapital", "NO"},
            {"PasswordMustHaveSymbol", "NO"},
            {"UseTerminalLogin", "NO"},
            {"UseCKUserLogin", "NO"},
            {"WindowsUsername", ""},
            {"WindowsPassword", ""},
            {"Domain", ""},
            {"CardNumber", ""},
            {"AlwaysPromptForPassword", "NO"},
            {"UseMultisession", "NO"},
            {"Disabled", "NO"},
            {"UseTerminalSelectorSettings", "NO"},
            {"ShowSelector", "YES"},
            {"AutoHideSelector", "NO"},
            {"TerminalEffects", "0xFFFFFFFF"},
            {"UseTerminalHotkeys", "NO"},
            {"GroupHotkeysEnabled", "YES"},
            {"GroupHotkeyPrev", "99"},
            {"GroupHotkeyNext", "105"},
            {"GroupHotkeyState", "4"},
            {"IFHotkeyEnabled", "YES"},
            {"IFHotkeyCode", "75"},
            {"IFHotkeyState", "4"},
            {"TileHotkeyEnabled", "YES"},
            {"TileHotkeyCode", "28"},
            {"TileHotkeyState", "4"},
            {"EnableGroupHotWindows", "NO"},
            {"AllowShadow", "YES"},
            {"AllowInteractiveShadow", "YES"},
            {"ResetSessions", "NO"},
            {"ActivateUserGroupOnLogin", "NO"},
            {"UseTerminalMenuSettings", "NO"},
            {"ShowMainMenu", "YES"},
            {"AllowRestart", "NO"},
            {"InactivityTimeout", "120"},
            {"Permissions", ""},
            {"Schedule", "NO"},
            {"EnableTiling", "NO"},
            {"TileShowGrid", "YES"},
            {"TileInactiveTime", "60"},
            {"TileOnGroupSelectorActivation", "NO"},
            {"TileOnStartup", "NO"},
            {"TileOnRightClick", "NO"},
            {"TileWithMainMenu", "NO"},
            {"TileInteractive", "NO"}};
}

// The config, sheet, transport, prompts and server used here are inherited. The wizard pointer at
// the end owns nothing: it is null until MakeSheet runs and is valid only as long as sheet holds
// the same object.
class CUserWizardFixture : public CUserPagesFixture
{
protected:
    // The rows of the user (id) with the changes; an attribute in inherited takes that value from
    // group 50.
    static CDataTable WizardRows(int64_t id, const std::map<std::string, std::string>& changes,
                                 const std::map<std::string, std::string>& inherited = {})
    {
        // A negative id stands for an object that is not saved yet, and it changes how the rows
        // below are numbered.
        std::vector<AttributeRow> rows;
        // The key counts from 1 in list order. A new object's rows get the ids -1, -2, -3 and so
        // on, an existing one's 101, 102, 103; Name, the second attribute, is therefore row -2 or
        // row 102.
        int64_t key = 1;
        // The pair is taken by value so that a change can overwrite value in place.
        for (auto [attribute, value] : UserDefaultAttributes()) {
            // Only listed attributes are visited, so a change that names an attribute missing from
            // the defaults is dropped without notice.
            if (auto change = changes.find(attribute); change != changes.end()) value = change->second;
            const auto imposed = inherited.find(attribute);
            // Without an inherited entry the value is simply repeated and the source is 0. With
            // one, the third field keeps the object's own value, the fourth takes the group's and
            // the source becomes 50.
            rows.push_back({id < 0 ? -key : 100 + key, attribute, value,
                            imposed == inherited.end() ? value : imposed->second, imposed == inherited.end() ? 0 : 50});
            ++key;
        }
        return UserRows(id, rows);
    }

    // A new user (or group) below the users folder, of the server's defaults with the changes.
    CUserConfiguration& MakeNew(int kind, const std::map<std::string, std::string>& changes = {})
    {
        // The copy can gain a Type entry, while Ready at the end still gets the changes just as
        // the test passed them.
        std::map<std::string, std::string> rows = changes;
        // A user needs no entry because the defaults already say User. emplace does not overwrite,
        // so a Type given by the test wins over Group.
        if (kind == int(KIND_USER_GROUP)) rows.emplace("Type", "Group");
        // The id -1 makes WizardRows hand out negative row ids, as befits defaults that belong to
        // no stored object.
        transport.AnswerContaining("execute", "UserDefaults", ExecReply(WizardRows(-1, rows)));
        AnswerOverrideSchema();
        // A bare 0 answers the SqlQuery statements that no fragment covers, so a test only has to
        // script the replies it cares about.
        transport.Answer("SqlQuery", "0", -1);
        // The group class takes no kind, so the two constructors cannot share one call.
        if (kind == int(KIND_USER_GROUP))
            config = std::make_unique<CUserGroupConfiguration>(&server, 0);
        else
            config = std::make_unique<CUserConfiguration>(&server, 0, kind);
        // The defaults, the schema and the general reply are queued by now, before the object is
        // built and loaded.
        Loaded();
        AnswerDisplayClients();
        return Ready(changes);
    }

    // An existing user (or group) of the id below the parent.
    CUserConfiguration& MakeExisting(int64_t id, int64_t parent, int kind, const std::map<std::string, std::string>& changes,
                                     const std::map<std::string, std::string>& inherited = {})
    {
        // As in MakeNew, the Type entry goes into a copy and does not reach Ready.
        std::map<std::string, std::string> rows = changes;
        if (kind == int(KIND_USER_GROUP)) rows.emplace("Type", "Group");
        AnswerOverrideSchema();
        // The rows go straight to Existing instead of through a UserDefaults reply. The id must
        // not be negative, or WizardRows would number the rows like those of a new object.
        if (kind == int(KIND_USER_GROUP))
            config = Existing<CUserGroupConfiguration>(id, parent, WizardRows(id, rows, inherited), kind);
        else
            config = Existing(id, parent, WizardRows(id, rows, inherited), kind);
        AnswerDisplayClients();
        return Ready(changes);
    }

    // The columns of the per-display-client settings, where the workstations go.
    void AnswerOverrideSchema()
    {
        // The fragment includes the quoted table name, which keeps this reply apart from the
        // schema replies for the display client tables.
        transport.AnswerContaining("SqlQuery", "table_info('ConfigurationOverride')",
                                   SchemaReply({{"id", "integer", 1}, {"ObjectId", "integer", 0}, {"ObjectType", "text", 0},
                                                {"OverrideObjectType", "text", 0}, {"OverrideObjectId", "integer", 0},
                                                {"Attribute", "text", 0}, {"Value", "text", 0}}),
                                   -1);
    }

    // A workstation added on page 778 through its dialog.
    void AddWorkstation(int address, const std::string& name)
    {
        // The handler is registered before the click because the dialog opens during it. It
        // captures the address and name by value, so it does not depend on this call's arguments.
        prompts.ExpectDialog("IDD_779", [=](QDialog& dialog) {
            // The address is only the last number: 20 gives 127.0.0.20. The cast keeps the low
            // eight bits, so 256 would turn into 0.
            DialogItem<CIPAddressCtrl>(dialog, IDC_WORKSTATION_ADDRESS)->SetAddress(127, 0, 0, uint8_t(address));
            DialogItem<QLineEdit>(dialog, IDC_WORKSTATION_NAME)->setText(QString::fromStdString(name));
            // The button is found by its object name, the number of IDOK. The result is read after
            // the click, so it is the one the dialog set for itself.
            QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
            return dialog.result();
        });
        Control<QPushButton>(IDC_ADD_WORKSTATION)->click();
        // Events still queued after the dialog closes are delivered here, so the page is up to
        // date when the test reads it.
        QCoreApplication::processEvents();
    }

    // Display clients: 1 Ward Desktops (RDP), 6 Admin PCs (WORKSTATION), 4 Shadow Lobby (VNC).
    void AnswerDisplayClients()
    {
        // The count -1 keeps a reply in place however often its statement is sent, since the pages
        // may ask the same thing again.
        const auto always = [this](const std::string& fragment, const CDataTable& rows) {
            transport.AnswerContaining("SqlQuery", fragment, RowsReply(rows), -1);
        };
        // Both tables get the same short schema of Id and Name, although the rows scripted below
        // carry more columns.
        for (const char* table : {"TerminalServers", "TerminalServerGroups"})
            transport.AnswerContaining("SqlQuery", "PRAGMA table_info('" + std::string(table) + "')",
                                       SchemaReply({{"Id", "integer", 1}, {"Name", "text", 0}}), -1);
        // The two spaces on each side of the star belong to the statement's text, and a fragment
        // with single spaces would not match. The rows are listed in name order already, since a
        // scripted reply is not sorted by its ORDER BY.
        always("SELECT  *  FROM TerminalServerGroups ORDER BY",
               Table({"Id:int", "Name", "GroupType", "Fallomir:int", "TerminalServers"},
                     {{"6", "Admin PCs", "WORKSTATION", "0", ""},
                      {"4", "Shadow Lobby", "VNC", "0", ""},
                      {"1", "Ward Desktops", "RDP", "0", "10"}}));
        always("NameServer", Table({"NameServer"}, {}));
        // Each entry pairs an id list with its number of workstation clients: 6 is the only one,
        // so each list holding 6 counts 1. Matching is by text, so 6,1 and 1,6 both need an entry,
        // and a test that picks another combination must add its own.
        for (const auto& [ids, count] : std::map<std::string, std::string>{{"6,1", "1"}, {"1,6", "1"}, {"1", "0"}, {"6", "1"}, {"4", "0"}}) {
            always("SELECT count() FROM TerminalServerGroups WHERE [GroupType]='WORKSTATION' AND [Id] IN (" + ids + ")",
                   Table({"count():int"}, {{count}}));
            // Client 1 is the only one of these types, so the list is searched for that digit: 6,1
            // gives 1 and 4 gives 0. This works because the ids have one digit each; an id such as
            // 10 would match too.
            always("[GroupType] IN ('RDP','CDS','METAFRAME') AND [Id] IN (" + ids + ")",
                   Table({"count():int"}, {{ids.find('1') != std::string::npos ? "1" : "0"}}));
            always("[Fallomir]=1 AND [Id] IN (" + ids + ")", Table({"count():int"}, {{"0"}}));
        }
        always("SELECT [id] FROM TerminalServerGroups WHERE [GroupType]='WORKSTATION'", Table({"id:int"}, {{"6"}}));
        // This fragment and the next differ only in GroupType. Because FROM follows directly after
        // the last column, neither matches the other's statement.
        always("SELECT [id],[Name],[GroupType] FROM TerminalServerGroups",
               Table({"id:int", "Name", "GroupType"}, {{"6", "Admin PCs", "WORKSTATION"}, {"4", "Shadow Lobby", "VNC"}, {"1", "Ward Desktops", "RDP"}}));
        always("SELECT [id],[Name] FROM TerminalServerGroups",
               Table({"id:int", "Name"}, {{"6", "Admin PCs"}, {"4", "Shadow Lobby"}, {"1", "Ward Desktops"}}));
        // No override rows, so no display client has a setting of its own.
        always("FROM ConfigurationOverride WHERE", Table({"Value"}, {}));
        // Server 10 is the one that the Ward Desktops row above lists in its TerminalServers
        // column.
        always("FROM TerminalServers ORDER BY", Table({"Id:int", "Name", "IPAddress"}, {{"10", "Alpha", "127.0.0.10"}}));
        always("FROM VMObjectTree JOIN VMObjectIdMap", Table({"id:int", "ParentId:int", "ServerId:int", "ObjectId", "ObjectType", "Name"}, {}));
        always("FROM VMServer", Table({"ServerId:int", "Attribute", "Value"}, {}));
        // Nobody else has the names and badges the tests use.
        always("SELECT count() FROM Users WHERE [Attribute]='Name'", Table({"count():int"}, {{"0"}}));
        always("SELECT [UserId] FROM Users WHERE [Attribute]='CardNumber'", Table({"UserId:int"}, {}));
    }

    // The user wizard for the object, the replacement page first when asked for.
    CUserPropWizard& MakeSheet(bool replacement = false)
    {
        // The title and the wizard's kind come from config, so MakeNew or MakeExisting must have
        // run before.
        const bool group = config->Kind == int(KIND_USER_GROUP);
        // An earlier sheet is destroyed before the new one is built, and the wizard pointer is
        // stale until it is set again below.
        sheet.reset();
        auto made = std::make_unique<CUserPropWizard>(group ? "User Group Properties" : "User Properties", nullptr,
                                                      replacement, config->Kind);
        wizard = made.get();
        // The wizard only borrows config. A test that replaces config must make a new sheet before
        // it uses the wizard again.
        wizard->m_pConfig = config.get();
        sheet = std::move(made);
        return *wizard;
    }

    // The ids come from the sheet in page order, so a page that is added only in some cases shows
    // up at its real position.
    std::vector<int> PageIds() const
    {
        std::vector<int> ids;
        for (int index = 0; index < sheet->GetPageCount(); ++index) ids.push_back(sheet->GetPage(index)->GetDialogId());
        return ids;
    }

    // Title and subtitle are joined by a bar so that one comparison covers both. The labels are
    // found by object name and must keep these names.
    std::string Header() const
    {
        return sheet->findChild<QLabel*>("HeaderTitle")->text().toStdString() + "|" +
               sheet->findChild<QLabel*>("HeaderSubTitle")->text().toStdString();
    }
    // The shown page's dump with the sheet's header and buttons.
    std::string DumpShown() const
    {
        return "header \"" + sheet->findChild<QLabel*>("HeaderTitle")->text().toStdString() + "\" \"" +
               sheet->findChild<QLabel*>("HeaderSubTitle")->text().toStdString() + "\"\nbuttons " + Buttons() + "\n" +
               DumpDialog(*sheet->GetActivePage()->GetWindow());
    }
    // Key events go through the field's validator and raise textEdited, which setText does not do.
    // The old text is selected and deleted first, so an empty text leaves the field empty although
    // keyClicks then sends no key.
    void Type(int id, const std::string& text)
    {
        auto* edit = Control<QLineEdit>(id);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, QString::fromStdString(text));
        QCoreApplication::processEvents();
    }

    // How many calls so far hold the text.
    int CallsWith(const std::string& part) const
    {
        int count = 0;
        // The comparison adds 0 or 1, so a call that holds the text twice still counts once.
        for (const std::string& call : transport.Calls()) count += call.find(part) != std::string::npos;
        return count;
    }

    // The fixture's sheet as the user wizard.
    CUserPropWizard* wizard = nullptr;
};
