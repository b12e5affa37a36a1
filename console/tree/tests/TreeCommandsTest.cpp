// The tree's command states from the rules of the selected node, the main menu's entries that
// exist, and a context menu entry reaching the command table.
#include "CommandTable.h"
#include "EveryKindTree.h"
#include "GoldenDump.h"
#include "ScriptedConnect.h"
#include "ScriptedPrompts.h"
#include "Server.h"
#include "TreeCommandRules.h"
#include "TreeDump.h"
#include "TreeFixture.h"
#include "TreeIds.h"

#include <QMenu>

#include <map>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Every command of the rules, as the main menu and the context menus show them.
const int kRuledCommands[] = {ID_ADD, ID_ADD_GROUP, ID_ADD_VIRTUAL_SERVER, ID_MODIFY, ID_RENAME, ID_DELETE, ID_LOCK, ID_UNLOCK,
                              ID_FIND, ID_FIND_NEXT, ID_GOTO_LINKED, ID_DEFAULT_TERMINAL, ID_SEND_TERMINAL_MESSAGE, ID_REBOOT, ID_RESTART,
                              ID_CALIBRATE, ID_DISABLE, ID_ENABLE, ID_REBOOT_TERMINAL_SERVER, ID_CLEAR_EVENT_LOG,
                              ID_REMOVE_FROM_INVENTORY, ID_NO_ACTION_1};

// Writes one line per command: the id, the label in quotes or a dash where the rules give none,
// and "grayed" if it is disabled. The order is that of kRuledCommands, so reordering that list
// changes the golden text.
std::string DumpRules(const TREEITEMDATA& node, bool current, bool connected)
{
    std::string text;
    for (const int id : kRuledCommands) {
        const auto state = TreeCommandState(id, node, current, connected);
        text += "  " + std::to_string(id) + " ";
        // No state is different from a disabled one: the rules do not decide, and the command
        // keeps what the previously selected node gave it.
        if (!state) {
            text += "unchanged\n";
            continue;
        }
        text += (state->text.empty() ? std::string("-") : "\"" + state->text + "\"") + (state->enabled ? "" : " grayed") + "\n";
    }
    return text;
}

// An undecided command counts as not enabled. A false result therefore does not tell grey from
// undecided; where that matters, a test must ask TreeCommandState itself.
bool Enabled(int id, const TREEITEMDATA& node, bool current, bool connected)
{
    const auto state = TreeCommandState(id, node, current, connected);
    return state && state->enabled;
}

TEST(TreeCommandRules, EveryNodeKindConnectedAndNot)
{
    CCorviskTreeCtrl tree(nullptr);
    EveryKind nodes(tree);
    // The rules work on the item data alone, so these two extra states are judged without being
    // put into the tree.
    TREEITEMDATA down;
    down.SetTerminal("T9", 19, false, 0, false, false);
    TREEITEMDATA disabledUser;
    disabledUser.SetUser("bob", 22, false, 3, true);
    std::string dump;
    for (const bool connected : {true, false}) {
        dump += connected ? "== connected\n" : "== not connected\n";
        // The walk begins at the first top-level item and ends when GetNextInWalk gives null, so a
        // node kind added to EveryKind appears in the dump without a change here.
        for (HTREEITEM node = tree.topLevelItem(0); node; node = tree.GetNextInWalk(nullptr, node))
            dump += "[" + tree.GetNodeText(node) + "]\n" + DumpRules(*CTreeCtrlEx::GetItemData(node), true, connected);
        dump += "[T9 down]\n" + DumpRules(down, true, connected);
        dump += "[bob disabled]\n" + DumpRules(disabledUser, true, connected);
    }
    // Default item data with both flags false represents an empty selection. It is dumped once,
    // outside the loop, since there is no server that could be connected.
    dump += "== no server\n[none]\n" + DumpRules(TREEITEMDATA(), false, false);
    ExpectGolden("tree", "CommandRules.txt", dump);
}

TEST(TreeCommandRules, TheEdgesOfTheRules)
{
    const TREEITEMDATA none;
    for (const int id : {ID_MODIFY, ID_DELETE, ID_ADD, ID_SEND_TERMINAL_MESSAGE, ID_REMOVE_FROM_INVENTORY})
        EXPECT_FALSE(Enabled(id, none, false, false)) << id;
    // Finding and Go To stay available with nothing selected, in contrast to the commands above,
    // which need a node to act on.
    for (const int id : {ID_FIND, ID_FIND_NEXT, ID_GOTO_LINKED}) EXPECT_TRUE(Enabled(id, none, false, false)) << id;

    TREEITEMDATA server;
    server.SetServerNode("alpha");
    // A server can be removed whether it is connected or not, and the label changes to say that it
    // is removed rather than deleted. Renaming it is off in both states.
    for (const bool connected : {true, false}) {
        const auto remove = TreeCommandState(ID_DELETE, server, true, connected);
        ASSERT_TRUE(remove);
        EXPECT_TRUE(remove->enabled);
        EXPECT_EQ(remove->text, "Remove Corviskline Server");
        EXPECT_FALSE(Enabled(ID_RENAME, server, true, connected));
    }

    TREEITEMDATA group;
    group.SetTerminalGroup("Hall", 1, false, false);
    TREEITEMDATA terminal;
    terminal.SetTerminal("T1", 2, false, 2, false, false);
    // The data is used just as the two setters leave it. That is enough for a group to offer these
    // commands, but not for a single terminal.
    for (const int id : {ID_REBOOT, ID_RESTART, ID_CALIBRATE, ID_SEND_TERMINAL_MESSAGE}) {
        EXPECT_FALSE(Enabled(id, terminal, true, true)) << id;
        EXPECT_TRUE(Enabled(id, group, true, true)) << id;
    }
    TREEITEMDATA terminalServer;
    terminalServer.SetTerminalServer("ts", 20, SUB_TERMINAL_SERVER, 0);
    // This one flag is set by hand and goes with both commands below. They are expected to be
    // enabled even though the last argument says not connected.
    terminalServer.CanRestart = 1;
    EXPECT_TRUE(Enabled(ID_REBOOT, terminalServer, true, false));
    EXPECT_TRUE(Enabled(ID_RESTART, terminalServer, true, false));
}

// Guards against a command that keeps the label or state of the node selected before it. Labels
// and enabling are not judged here, merely that the rules give an answer for the combination of
// node, command and connection.
TEST(TreeCommandRules, EveryRuleDecidesForEveryNodeKind)
{
    CCorviskTreeCtrl tree(nullptr);
    EveryKind nodes(tree);
    for (HTREEITEM node = tree.topLevelItem(0); node; node = tree.GetNextInWalk(nullptr, node))
        for (const int id : kRuledCommands)
            for (const bool connected : {true, false})
                EXPECT_TRUE(TreeCommandState(id, *CTreeCtrlEx::GetItemData(node), true, connected))
                    << tree.GetNodeText(node) << " leaves " << id << " as the last node set it";
    // Delete on an inventory object is the object's own, the VCenter Servers folder's is off.
    const std::pair<HTREEITEM, bool> deletes[] = {{nodes.datacenter, true}, {nodes.vcFolder, true}, {nodes.vm, true},
                                                  {nodes.vapp, true},       {nodes.vcenters, false}};
    for (const auto& [node, enabled] : deletes) {
        // Works on a copy, so the tree's own data keeps its value. CanDelete is set on all five to
        // show that the inventory objects follow the flag while the VCenter Servers folder ignores
        // it.
        TREEITEMDATA data = *CTreeCtrlEx::GetItemData(node);
        data.CanDelete = 1;
        EXPECT_EQ(Enabled(ID_DELETE, data, true, true), enabled) << tree.GetNodeText(node);
        // Without a connection the flag does not help, unlike the server node, whose Delete stays
        // on.
        EXPECT_FALSE(Enabled(ID_DELETE, data, true, false)) << tree.GetNodeText(node);
    }
}

// The main menu's pop-ups of the tree as the frame builds them from the command table.
std::string DumpTreeMenus(CCommandTable& commands)
{
    // The menus show the states held in the table, so these are brought in line with the selected
    // node before a label is read.
    commands.UpdateStates();
    std::string text;
    for (const auto& [title, ids] : TreeMenuLayout()) {
        QMenu menu;
        commands.AddToMenu(menu, ids);
        text += std::string(title) + "\n";
        // Separators are written out as well, so a moved or missing one shows up in the golden
        // text. An action's object name is its command id, which ties the line to the rules.
        for (const QAction* action : menu.actions()) {
            if (action->isSeparator()) {
                text += "  ----\n";
                continue;
            }
            text += "  " + action->objectName().toStdString() + " \"" + action->text().toStdString() + "\"" +
                    (action->isEnabled() ? "" : " grayed") + (action->isChecked() ? " checked" : "") + "\n";
        }
    }
    return text;
}

TEST(TreeMenus, TheMainMenuFollowsTheSelectedNode)
{
    CTreeFixture fixture(13);
    fixture.Connect();
    CCommandTable commands;
    fixture.view->AddCommands(commands);
    CLeftView& view = *fixture.view;
    // The handles are fetched once after connecting and used in both rounds. The nodes cover a
    // server, a group, a terminal that is up, one that is down and disabled, a terminal server, a
    // user group and a logged-in user.
    const std::pair<const char*, HTREEITEM> nodes[] = {
        {"server", view.m_serverNode},           {"Lobby", view.FindTerminalGroup(1)},
        {"T1 up", view.FindTerminalInFolder(2)}, {"T3 down, disabled", view.FindTerminalInFolder(4)},
        {"ts-a", view.FindTerminalServer(20)},   {"Staff", view.FindUserInFolder(101)},
        {"op logged in", view.FindUserInFolder(100)}};
    std::string dump;
    for (const bool connected : {true, false}) {
        // Changes the flag on the server after the tree has been built, so both halves of the dump
        // go through the same nodes and differ by the connection alone.
        fixture.server->SetConnected(connected);
        dump += connected ? "== connected\n" : "== not connected\n";
        for (const auto& [name, node] : nodes) {
            ASSERT_NE(node, nullptr) << name;
            view.GetTreeCtrl().SelectAndNotify(node);
            dump += std::string("[") + name + "]\n" + DumpTreeMenus(commands);
        }
    }
    fixture.server->SetConnected(true);
    ExpectGolden("tree", "MainMenus.txt", dump);
}

// The right to create and the right to edit are separate, and so are the kinds of object. With
// Create Terminals, Lobby offers Add but not Modify, and the users folder still refuses Add; Edit
// Terminals turns the first pair round.
TEST(TreeMenus, CommandsWhoseWizardTheRightsCannotFinishAreGreyedInBothMenus)
{
    const std::vector<std::string> connectOnly = {"Connect"};
    const struct
    {
        std::vector<std::string> rights;
        const char* node;
        int id;
        bool enabled;
    } cases[] = {
        {connectOnly, "Lobby", ID_ADD, false},
        {connectOnly, "Lobby", ID_ADD_GROUP, false},
        {connectOnly, "Lobby", ID_MODIFY, false},
        {connectOnly, "T1", ID_MODIFY, false},
        {connectOnly, "users", ID_ADD, false},
        {connectOnly, "users", ID_ADD_GROUP, false},
        {connectOnly, "Staff", ID_MODIFY, false},
        {connectOnly, "terminal servers", ID_ADD, false},
        {connectOnly, "terminal servers", ID_ADD_VIRTUAL_SERVER, false},
        {connectOnly, "ts-a", ID_MODIFY, false},
        {connectOnly, "display clients", ID_ADD, false},
        // Commands that open no such wizard stay as they were.
        {connectOnly, "Lobby", ID_SEND_TERMINAL_MESSAGE, true},
        {connectOnly, "Lobby", ID_RESTART, true},
        {connectOnly, "T1", ID_RENAME, true},
        {{"Connect", "Create Terminals"}, "Lobby", ID_ADD, true},
        {{"Connect", "Create Terminals"}, "Lobby", ID_ADD_GROUP, true},
        {{"Connect", "Create Terminals"}, "Lobby", ID_MODIFY, false},
        {{"Connect", "Edit Terminals"}, "Lobby", ID_MODIFY, true},
        {{"Connect", "Edit Terminals"}, "T1", ID_MODIFY, true},
        {{"Connect", "Edit Terminals"}, "Lobby", ID_ADD, false},
        {{"Connect", "Create Terminals"}, "users", ID_ADD, false},
        {{"Connect", "Create Users"}, "users", ID_ADD, true},
        {{"Connect", "Create Users"}, "Staff", ID_MODIFY, false},
        {{"Connect", "Edit Users"}, "Staff", ID_MODIFY, true},
        {{"Connect", "Create Terminal Servers"}, "terminal servers", ID_ADD, true},
        {{"Connect", "Create Terminal Servers"}, "terminal servers", ID_ADD_VIRTUAL_SERVER, true},
        {{"Connect", "Edit Terminal Servers"}, "ts-a", ID_MODIFY, true},
        {{"Connect", "Create Application Groups"}, "display clients", ID_ADD, true},
    };
    for (const auto& c : cases) {
        // Names the node, the command id and the number of rights in a failure message, as the
        // checks below look alike for all rows.
        SCOPED_TRACE(std::string(c.node) + " " + std::to_string(c.id) + " " + std::to_string(c.rights.size()) + " rights");
        // A new fixture per row, because the rights are given to it on construction and asked for
        // while connecting.
        CTreeFixture fixture(13, false, c.rights);
        fixture.Connect();
        CCommandTable commands;
        fixture.view->AddCommands(commands);
        CLeftView& view = *fixture.view;
        const std::map<std::string, HTREEITEM> nodes = {
            {"Lobby", view.FindTerminalGroup(1)}, {"T1", view.FindTerminalInFolder(2)},
            {"users", view.m_users},              {"Staff", view.FindUserInFolder(101)},
            {"ts-a", view.FindTerminalServer(20)}, {"terminal servers", view.m_terminalServers},
            {"display clients", view.m_displayClients}};
        // A misspelled node name in the table throws here, whereas a node absent from the tree is
        // caught by the ASSERT below.
        HTREEITEM node = nodes.at(c.node);
        ASSERT_NE(node, nullptr);
        view.GetTreeCtrl().SelectAndNotify(node);
        commands.UpdateStates();
        EXPECT_EQ(commands.Find(c.id)->isEnabled(), c.enabled) << "main menu";
        QMenu menu;
        // The context menu is built from the node's data and not taken from the command table, so
        // the same rights have to be honoured in two places.
        view.GetTreeCtrl().BuildContextMenu(menu, *CTreeCtrlEx::GetItemData(node));
        for (const QAction* action : menu.actions()) {
            // A command that has no entry in this node's context menu is passed over without a
            // failure; for such a row the main menu check alone counts.
            if (action->objectName() == QString::number(c.id)) {
                EXPECT_EQ(action->isEnabled(), c.enabled) << "context menu";
            }
        }
    }
}

TEST(TreeMenus, ASelectionChangeSetsTheCommandsSoAShortcutWorksAtOnce)
{
    CTreeFixture fixture(13);
    fixture.Connect();
    CCommandTable commands;
    fixture.view->AddCommands(commands);
    CLeftView& view = *fixture.view;
    // The users folder greys Delete when a menu shows it; then the disconnected server node is chosen.
    view.GetTreeCtrl().SelectAndNotify(view.m_users);
    commands.UpdateStates();
    // Makes sure that Delete really is grey at the start; otherwise the check after the second
    // selection would prove nothing.
    ASSERT_FALSE(commands.Find(ID_DELETE)->isEnabled());
    fixture.server->SetConnected(false);
    // No UpdateStates follows, so the selection itself has to bring the table up to date. Relying
    // on a menu to do it would leave the shortcut with the folder's greyed Delete.
    view.GetTreeCtrl().SelectAndNotify(view.m_serverNode);
    EXPECT_TRUE(commands.Find(ID_DELETE)->isEnabled()) << "Ctrl+D removes the server without a menu opened first";
    EXPECT_EQ(commands.Find(ID_ADD)->text().toStdString(), "Add &Terminal") << "the server node's label, not the folder's";
    fixture.server->SetConnected(true);
}

TEST(TreeMenus, AContextMenuEntryRunsThroughTheCommandTable)
{
    CTreeFixture fixture(13);
    fixture.Connect();
    CScriptedPrompts prompts;
    CCommandTable commands;
    fixture.view->AddCommands(commands);
    // The view has to be laid out before visualItemRect can give a usable place for the click.
    fixture.view->show();
    CCorviskTreeCtrl& tree = fixture.view->GetTreeCtrl();
    HTREEITEM terminal = fixture.view->FindTerminalInFolder(2);
    // An item scrolled out of sight would have its centre outside the viewport, and the click
    // would miss it.
    tree.scrollToItem(terminal);
    // Queued before the click, because the menu opens and is answered while the click is being
    // handled. The entry is chosen by its command id.
    prompts.ExpectMenu(std::to_string(ID_GOTO_LINKED));
    QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, tree.visualItemRect(terminal).center());
    // The test never selects T1 itself, so arriving at op shows that the right click made T1 the
    // node the command acts on.
    EXPECT_EQ(fixture.document.GetSelectedItem(), fixture.view->FindUserInFolder(100)) << "Go To the user logged in at T1";
    EXPECT_EQ(fixture.document.GetSelectedNode().Name, "op");
}

}  // namespace
