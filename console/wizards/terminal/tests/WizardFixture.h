/*
 * Lets tests run the real wizard sheet without a live server or a user: a scripted transport
 * replies to the statements, and scripted prompts work the dialogs. A test registers its answers,
 * calls MakeConfig, then MakeSheet, then Run, whose steps use Show, Click and Control on the open
 * sheet. The free functions build tables and wrap them as reply texts. The fixture owns the
 * configuration and the sheet has only a raw pointer to it, so each MakeConfig has to be followed
 * by a new MakeSheet.
 */
#pragma once
// A terminal wizard on a configuration object whose attribute rows the test writes, over a
// server whose statements a script answers.
#include "GoldenDump.h"
#include "GroupConfiguration.h"
#include "ScriptedConnect.h"
#include "ScriptedPrompts.h"
#include "ScriptedTransport.h"
#include "Server.h"
#include "TermPropWizard.h"
#include "TermPropWizardTerminalGroupTree.h"
#include "TerminalConfiguration.h"
#include "TerminalWizardIds.h"
#include "TransportCall.h"
#include "WizardPage.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The reply of a SqlQuery that returns the rows.
inline std::string RowsReply(const CDataTable& table)
{
    // The two reply forms differ: a query's has a retcode and "results=", a procedure's just
    // "result=".
    std::string bytes;
    table.ToBuffer(bytes);
    return "0 retcode=0 results=" + QuoteText(bytes);
}

// The reply of a procedure that returns the rows.
inline std::string ExecuteReply(const CDataTable& table)
{
    std::string bytes;
    table.ToBuffer(bytes);
    return "0 result=" + QuoteText(bytes);
}

// The "PRAGMA table_info" reply of a table's columns (name, type); the first is the key.
inline std::string SchemaReply(const std::vector<std::pair<std::string, std::string>>& columns)
{
    CDataTable info;
    // Column type 1 is text and 3 a 64-bit integer, the same numbers that Rows takes after a
    // colon.
    for (const char* column : {"name", "type", "dflt_value"}) info.AddColumn(column, 1);
    info.AddColumn("pk", 3);
    for (const auto& [name, type] : columns) {
        const int64_t row = info.AddRows(1);
        info.SetString(row, "name", name);
        info.SetString(row, "type", type);
        // Rows count from 0, so the first column listed gets pk 1 and the others 0. With {"id",
        // "integer"} in front, id becomes the key.
        info.SetInt64(row, "pk", row == 0 ? 1 : 0);
    }
    return RowsReply(info);
}

// A table of the columns given ("Name" text, "Name:3" a 64-bit integer) and rows of texts.
inline CDataTable Rows(std::initializer_list<std::string> columns, std::initializer_list<std::vector<std::string>> rows)
{
    CDataTable table;
    std::vector<std::pair<std::string, int>> names;
    for (const std::string& column : columns) {
        const size_t colon = column.find(':');
        // "id:3" gives the name id and the type 3; a name without a colon gets type 1.
        names.emplace_back(column.substr(0, colon), colon == std::string::npos ? 1 : std::stoi(column.substr(colon + 1)));
        table.AddColumn(names.back().first, names.back().second);
    }
    for (const auto& values : rows) {
        const int64_t row = table.AddRows(1);
        // A row may be shorter than the column list, which leaves its last cells unset; surplus
        // values are ignored.
        for (size_t i = 0; i < values.size() && i < names.size(); ++i) {
            // Every type other than 1 is read as a number, and std::stoll throws on a text that
            // does not begin with one.
            if (names[i].second == 1) table.SetString(row, names[i].first, values[i]);
            else table.SetInt64(row, names[i].first, std::stoll(values[i]));
        }
    }
    table.AcceptChanges();
    return table;
}

// The attribute rows of a new terminal as the server's defaults give them: (attribute, value).
inline std::vector<std::pair<std::string, std::string>> DefaultAttributes()
{
    // MakeConfig can change only the attributes in this list and passes over other names without a
    // word, so an attribute such as VideoMode needs a row added after it. The order here is also
    // the order of the rows.
    return {{"Name", ""},
            {"MAC", ""},
            {"MODEL", "RK-40-100"},
            {"Type", "Terminal"},
            {"Permissions", ""},
            {"Replaceable", "NO"},
            {"Schedule", "NO"},
            {"TerminalEffects", "0"},
            {"ShowStatusMessages", "YES"},
            {"AllowShadow", "ASK"},
            {"AllowInteractiveShadow", "NO"},
            {"UseServerGroups", "YES"},
            {"UseContextKey", "NO"},
            {"NumberOfMonitors", "1"},
            {"TerminalServerGroup", "3"},
            {"TerminalServer", "7"},
            {"ConnectionType", "ICA"},
            {"UseMetaframe", "NO"},
            {"UsePublishedApp", "NO"},
            {"PublishedAppName", ""},
            {"EnforcePrimary", "NO"},
            {"InitialProgramName", ""},
            {"UseMultisession", "NO"},
            {"ShowSelector", "YES"},
            {"EnableGroupHotWindows", "NO"},
            {"MainMenuHotkeyEnabled", "YES"},
            {"MainMenuHotkeyCode", "0"},
            {"MainMenuHotkeyState", "0"},
            {"FallomirHotkeyEnabled", "ENABLED"},
            {"FallomirHotkeyCode", "0"},
            {"FallomirHotkeyState", "0"},
            {"GroupHotkeyState", "0"},
            {"GroupHotkeysEnabled", "NO"},
            {"GroupHotkeyNext", "0"},
            {"GroupHotkeyPrev", "0"},
            {"MonitorInterval", "5"},
            {"PingTimeout", "1"},
            {"PingRetry", "3"},
            {"EnforcePrimaryRetries", "6"},
            {"Screen1_ServerGroups", ""},
            {"Screen2_ServerGroups", ""},
            {"Screen3_ServerGroups", ""}};
}

struct WizardFixture : testing::Test
{
    // Runs once the members exist, so the server is already connected to the script. A test may
    // set another version before it opens the sheet.
    WizardFixture() { server.Version = 12; }

    // A configuration object of the kind with the default rows and the changes given; a group
    // value imposed by group 50 is written "=value" in inherited.
    template <class Config>
    Config& MakeConfig(std::map<std::string, std::string> changes = {}, std::map<std::string, std::string> inherited = {})
    {
        // The two kinds have different constructors, and if constexpr compiles only the call that
        // fits Config.
        std::unique_ptr<Config> made;
        if constexpr (std::is_same_v<Config, CGroupConfiguration>) made = std::make_unique<Config>(nullptr, 0);
        else made = std::make_unique<Config>(nullptr, 0, "", "", KIND_TERMINAL);
        made->SetServer(&server);
        made->PermissionNames = {"Create Terminals", "Edit Terminals"};
        CPropertyTable& rows = made->Properties;
        // The table is emptied and its columns made anew, so the object holds just the rows
        // written below.
        rows.Clear();
        for (const char* column : {"TerminalId:3", "Attribute", "Value", "GroupValue", "ValueFromGroup:3", "UseGroupValue:3", "Type"}) {
            const std::string name(column);
            const size_t colon = name.find(':');
            rows.AddColumn(name.substr(0, colon), colon == std::string::npos ? 1 : 3);
        }
        // The pair is taken by value, because value may be replaced by the test's change before
        // the row is written.
        for (auto [attribute, value] : DefaultAttributes()) {
            if (auto change = changes.find(attribute); change != changes.end()) value = change->second;
            AddAttributeRow(rows, attribute, value, inherited);
        }
        // The name is held both in its attribute row and in this member, and the two have to
        // agree. Without a change the member keeps what the constructor gave it.
        if (changes.count("Name")) made->Name = changes["Name"];
        // Access groups and overrides as a new object loads them.
        AnswerSchemas();
        // The loads below send statements, so the schemas have to be answered before them. The id
        // -1 is the one the attribute rows carry too.
        made->Permissions.SetServer(&server);
        made->Permissions.Load("terminal", -1, true);
        made->LoadOverrides(-1);
        // Forgets the statements sent by the loads, so that Calls() starts with what the test
        // itself causes. The scripted answers remain.
        transport.ClearCalls();
        // Frees the configuration of an earlier call. A sheet made for that one still points to it
        // and must not be used any more.
        config = std::move(made);
        return static_cast<Config&>(*config);
    }

    // An attribute row of the new object; an attribute in inherited takes that value from group 50.
    static void AddAttributeRow(CPropertyTable& rows, const std::string& attribute, const std::string& value,
                                const std::map<std::string, std::string>& inherited)
    {
        const int64_t row = rows.AddRows(1);
        rows.SetInt64(row, "TerminalId", -1);
        rows.SetString(row, "Attribute", attribute);
        rows.SetString(row, "Value", value);
        // Without a parent group the group value repeats the own value and ValueFromGroup is left
        // unset.
        rows.SetString(row, "GroupValue", value);
        rows.SetString(row, "Type", "string");
        // The own value stays beside the imposed one. MonitorInterval with an inherited "15" has
        // Value "5", GroupValue "15" and ValueFromGroup 50. The text is stored as given, and an
        // empty one counts too.
        if (auto imposed = inherited.find(attribute); imposed != inherited.end()) {
            rows.SetString(row, "GroupValue", imposed->second);
            rows.SetInt64(row, "ValueFromGroup", 50);
        }
    }

    // Answers the statement whenever it comes.
    void AnswerAlways(const std::string& sql, const CDataTable& rows)
    {
        // The key spells out the call with its two zero arguments, and the statement goes between
        // the quotes unescaped. The -1 lets the answer serve repeated calls.
        transport.Answer("SqlQuery(\"" + sql + "\", 0, 0)", RowsReply(rows), -1);
    }

    // The tables a new object's access groups and overrides come from.
    void AnswerSchemas()
    {
        // The id comes first in both column lists, because SchemaReply makes the first column the
        // key.
        transport.Answer("SqlQuery(\"PRAGMA table_info('ConfigurationOverride');\", 0, 0)",
                         SchemaReply({{"id", "integer"}, {"ObjectId", "integer"}, {"ObjectType", "text"},
                                      {"OverrideObjectType", "text"}, {"OverrideObjectId", "integer"},
                                      {"Attribute", "text"}, {"Value", "text"}}),
                         -1);
        transport.Answer("SqlQuery(\"PRAGMA table_info('Permissions');\", 0, 0)",
                         SchemaReply({{"id", "integer"}, {"objecttype", "text"}, {"objectid", "integer"}, {"accessgroup", "integer"}}),
                         -1);
        AnswerAlways("SELECT  *  FROM AccessGroups",
                     Rows({"id:3", "Name", "SystemGroup:3"}, {{"1", "Unrestricted", "1"}, {"2", "Lobby Staff", "0"}}));
        // No access group is assigned yet. The type and id in the statement match the Load call in
        // MakeConfig.
        AnswerAlways("SELECT  *  FROM Permissions WHERE [objecttype]='terminal' AND [objectid]=-1",
                     Rows({"id:3", "objecttype", "objectid:3", "accessgroup:3"}, {}));
    }

    // A server with groups Lobby (10) and Ward A (11, in Lobby), terminals Desk-1 (20, in Lobby),
    // Desk-2 (21, in Ward A) and the running Kiosk (22), and a capability table of two makes.
    void AnswerWorld()
    {
        // Kiosk (22) is the one terminal reported as up; the State replies at the end of this
        // method have to say the same.
        AnswerAlways("SELECT [TerminalId] FROM MonitorConnections WHERE [State]='UP'", Rows({"TerminalId:3"}, {{"22"}}));
        const std::string join = "SELECT [tree].[terminalid],[tree].[parentid] FROM Tree join Terminals on tree.terminalid = "
                                 "terminals.terminalid and terminals.attribute = 'Type' and ";
        // A parent of 0 is the top level. The same table answers the statement and fills
        // server.TerminalTree, so the two cannot disagree.
        const CDataTable tree =
            Rows({"terminalid:3", "parentid:3"}, {{"10", "0"}, {"11", "10"}, {"20", "10"}, {"21", "11"}, {"22", "0"}});
        AnswerAlways(join + "(terminals.Value = 'Group' or terminals.Value = 'Terminal')", tree);
        server.TerminalTree.Build(tree, "ParentId", "TerminalId");
        AnswerAlways(join + "terminals.Value = 'Group'", Rows({"terminalid:3", "parentid:3"}, {{"10", "0"}, {"11", "10"}}));
        AnswerAlways("SELECT [TerminalId],[Value] FROM Terminals WHERE [Attribute]='Name'",
                     Rows({"TerminalId:3", "Value"},
                          {{"10", "Lobby"}, {"11", "Ward A"}, {"20", "Desk-1"}, {"21", "Desk-2"}, {"22", "Kiosk"}}));
        // The same question narrowed to the running terminal, with id 0 as the second choice in
        // the statement.
        AnswerAlways("SELECT [TerminalId],[Value] FROM Terminals WHERE [Attribute]='Name' and  ([TerminalId]=22 or [TerminalId]=0) ",
                     Rows({"TerminalId:3", "Value"}, {{"22", "Kiosk"}}));
        AnswerAlways("SELECT [TerminalId],[Value] FROM Terminals WHERE [Attribute]='Type'",
                     Rows({"TerminalId:3", "Value"},
                          {{"10", "Group"}, {"11", "Group"}, {"20", "Terminal"}, {"21", "Terminal"}, {"22", "Terminal"}}));
        AnswerAlways("SELECT distinct [V1] FROM TerminalCapabilities WHERE [Model]!='INTERNAL' and [Attribute]='MANUFACTURER'",
                     Rows({"V1"}, {{"Rakel"}, {"Tovik"}}));
        // Each make answers in both directions: the models it has, and for each model the make it
        // belongs to. A new model needs only an entry here for these two statements, but the
        // tables below are separate.
        for (const auto& [make, models] : std::map<std::string, std::vector<std::string>>{
                 {"Rakel", {"RK-40-100", "RK-30-100"}}, {"Tovik", {"TX-1", "PersonalComputer"}}}) {
            CDataTable rows = Rows({"Model"}, {});
            for (const std::string& model : models) rows.SetString(rows.AddRows(1), "Model", model);
            AnswerAlways("SELECT distinct [Model] FROM TerminalCapabilities WHERE [Attribute]='MANUFACTURER' and [V1]='" + make + "'", rows);
            for (const std::string& model : models)
                AnswerAlways("SELECT [V1] FROM TerminalCapabilities WHERE [Model]='" + model + "' and [Attribute]='MANUFACTURER'",
                             Rows({"V1"}, {{make}}));
        }
        // The gaps are intended as cases of their own: TX-1 has no TOUCH_TYPE row, which differs
        // from the "N/A" of RK-30-100, and PersonalComputer has no rows.
        const std::map<std::string, std::vector<std::vector<std::string>>> details = {
            {"RK-40-100", {{"MANU_MODEL", "Rakel Forty"}, {"VIDEO_TYPE", "SiS 315"}, {"TOUCH_TYPE", "Resistive"}}},
            {"RK-30-100", {{"MANU_MODEL", "Rakel Thirty"}, {"VIDEO_TYPE", "VIA"}, {"TOUCH_TYPE", "N/A"}}},
            {"TX-1", {{"MANU_MODEL", "Tovik One"}, {"VIDEO_TYPE", "Intel"}}},
            {"PersonalComputer", {}}};
        for (const auto& [model, rows] : details) {
            CDataTable table = Rows({"Attribute", "V1"}, {});
            for (const auto& row : rows) {
                const int64_t at = table.AddRows(1);
                table.SetString(at, "Attribute", row[0]);
                table.SetString(at, "V1", row[1]);
            }
            AnswerAlways("SELECT [Attribute],[V1] FROM TerminalCapabilities WHERE [Model]='" + model +
                             "' and  ([Attribute]='MANU_MODEL' or [Attribute]='VIDEO_TYPE' or [Attribute]='TOUCH_TYPE') ",
                         table);
        }
        // These limits matter for the routing after the server groups, where a test asks for 3
        // monitors on RK-40-100 and for 2 on RK-30-100.
        for (const auto& [model, count] : std::map<std::string, std::string>{{"RK-40-100", "3"}, {"RK-30-100", "1"}})
            AnswerAlways("SELECT [V1] FROM TerminalCapabilities WHERE [Model]='" + model + "' and [Attribute]='MAX_MONITORS'",
                         Rows({"V1"}, {{count}}));
        // These two models get an empty result and not a count of 0.
        for (const char* model : {"TX-1", "PersonalComputer"})
            AnswerAlways("SELECT [V1] FROM TerminalCapabilities WHERE [Model]='" + std::string(model) + "' and [Attribute]='MAX_MONITORS'",
                         Rows({"V1"}, {}));
        // The id -1 is the new object, which has no connection and so reads DOWN, like Desk-1.
        for (const char* id : {"-1", "20", "22"})
            AnswerAlways("SELECT [State] FROM MonitorConnections WHERE [TerminalId]=" + std::string(id),
                         Rows({"State"}, {{std::string(id) == "22" ? "UP" : "DOWN"}}));
    }

    // The server's answers to the name checks, the display-client counts and, unless the test
    // answers them itself, the procedures the wizard runs (the integrity check changes nothing,
    // the extended defaults add nothing).
    void AnswerChecks(bool procedures = true)
    {
        // A count of 0 means that no other object at the top level has the name. Only these two
        // names are scripted, so a test that uses another one has to answer its check itself.
        for (const char* name : {"Desk-9", "Ward-B"})
            AnswerAlways("SELECT count() FROM Tree INNER JOIN Terminals on tree.TerminalId = Terminals.TerminalId and "
                         "Terminals.Attribute = 'Name' WHERE [ParentId]=0 AND [Terminals].[Value]='" +
                             std::string(name) + "' AND [Terminals].[TerminalId]!=-1",
                         Rows({"count():3"}, {{"0"}}));
        // The id list is part of the statement, so each list of display clients needs its own
        // answer. "3" is the default TerminalServerGroup.
        for (const char* ids : {"3", "3,1,2"})
            AnswerAlways("SELECT count() FROM TerminalServerGroups WHERE [Fallomir]=1 AND [Id] IN (" + std::string(ids) + ")",
                         Rows({"count():3"}, {{"0"}}));
        AnswerAlways("SELECT [id],[Name],[GroupType] FROM TerminalServerGroups",
                     Rows({"id:3", "Name", "GroupType"}, {{"1", "Ward Desktops", "RDP"}, {"2", "Nurses", "CDS"}, {"3", "Front Desk", "RDP"}}));
        // One answer serves every procedure. Pass false when a test scripts its own, so that this
        // general one is not registered beside it.
        if (procedures) transport.Answer("execute", ExecuteReply(Rows({"Attribute", "Value", "Type"}, {})), -1);
    }

    // The server's side of saving a new terminal, which gets the id given.
    void AnswerWrite(int64_t id)
    {
        AnswerAlways("SELECT count() FROM Terminals WHERE [Attribute]='MAC' AND [Value]='UNKNOWNMAC0'", Rows({"count():3"}, {{"0"}}));
        // One call creates the tree row, returns its id and locks the terminal, so the scripted
        // reply decides which id the wizard saves under.
        AnswerAlways("insert into Tree ([ParentId]) VALUES (0);select last_insert_rowid();insert into locks "
                     "([table],[object],[LockedBy]) VALUES ('Terminals',last_insert_rowid(), 7)",
                     Rows({"last_insert_rowid():3"}, {{std::to_string(id)}}));
        transport.Answer("SqlQueries", "0", -1);
        // Releases the lock taken above, so the id and the LockedBy value have to be the same in
        // both statements.
        AnswerAlways("DELETE FROM Locks WHERE [table]='Terminals' AND [object]=" + std::to_string(id) + " AND [LockedBy]=7",
                     Rows({}, {}));
    }

    // The sheet for the configuration; the pages are made as the sheet shows them.
    CTermPropWizard& MakeSheet(bool replacement = false)
    {
        // Reads the configuration, so MakeConfig has to have run before.
        const bool group = config->Kind == KIND_TERMINAL_GROUP;
        sheet = std::make_unique<CTermPropWizard>(group ? "New Group" : "Terminal Properties", nullptr, false,
                                                  replacement, group ? 2 : 4);
        sheet->m_pConfig = config.get();
        return *sheet;
    }

    // Runs the sheet modally; the steps work it while it is open. Its result.
    int Run(std::function<void()> steps)
    {
        // Registered before DoModal, which does not return until the sheet has closed; the handler
        // is the only place where steps can run meanwhile.
        prompts.ExpectDialog("PropertySheet", [steps](QDialog& dialog) {
            dialog.show();
            // Lets Qt handle the pending events first, so that the steps find a sheet that is
            // shown.
            QCoreApplication::processEvents();
            // The handler does not close the sheet itself, so the steps have to end it, for
            // instance with reject().
            steps();
            return dialog.result();
        });
        return sheet->DoModal();
    }

    // Shows the page of the dialog id as the sheet does.
    void Show(int dialog)
    {
        // Goes to the page by its index and not through Next, so the pages between are not
        // visited. An id that no page has leaves the active page as it is.
        for (int index = 0; index < sheet->GetPageCount(); ++index)
            if (sheet->GetPage(index)->GetDialogId() == dialog) sheet->SetActivePage(index);
        QCoreApplication::processEvents();
    }

    // The tree picker with its title, where the test picks the id.
    void ExpectPicker(int64_t id, const std::string& title)
    {
        // The cast is unchecked and relies on IDD_367 being the tree picker's dialog.
        prompts.ExpectDialog("IDD_367", [id, title](QDialog& dialog) {
            auto& picker = static_cast<CTermPropWizardTerminalGroupTree&>(dialog);
            EXPECT_EQ(picker.windowTitle().toStdString(), title);
            picker.m_treeCtrl.SelectId(id);
            picker.accept();
            return dialog.result();
        });
    }

    // Buttons are found by an object name that is the id in decimal. An unknown id gives null,
    // which Click and Buttons do not check.
    QPushButton* Button(int id) const { return sheet->findChild<QPushButton*>(QString::number(id)); }
    void Click(int id)
    {
        // A real mouse click, so a disabled button does nothing and the page stays.
        QTest::mouseClick(Button(id), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // Gives 0 when the sheet has no active page.
    int ShownPage() const { return sheet->GetActivePage() ? sheet->GetActivePage()->GetDialogId() : 0; }
    // Back, Next, Finish as 1 (enabled) or 0.
    std::string Buttons() const
    {
        std::string state;
        for (int id : {ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH}) state += Button(id)->isEnabled() ? "1" : "0";
        return state;
    }
    // The shown page's dump with the sheet's header and buttons.
    std::string DumpShown() const
    {
        std::string text = "header \"" + sheet->findChild<QLabel*>("HeaderTitle")->text().toStdString() + "\" \"" +
                           sheet->findChild<QLabel*>("HeaderSubTitle")->text().toStdString() + "\"\nbuttons " +
                           Buttons() + "\n";
        return text + DumpDialog(*sheet->GetActivePage()->GetWindow());
    }
    // Looks only on the active page, so call Show before asking for a control of another page.
    template <class T>
    T* Control(int id) const
    {
        return sheet->GetActivePage()->Item<T>(id);
    }

    CScriptedTransportFactory factory;
    CScriptedPrompts prompts;
    CServer server{"alpha", false};
    // Uses server and factory, so both have to be declared above it; members are initialised in
    // the order of their declaration.
    CScriptedTransport& transport = ConnectScripted(server, factory);
    std::unique_ptr<CTerminalConfiguration> config;
    // Declared after config so that it is destroyed first, while the configuration it points to
    // still exists.
    std::unique_ptr<CTermPropWizard> sheet;
};
