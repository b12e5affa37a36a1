// The tree's entries of the console's command table: each command's handler and its state from
// the rules of the selected node, read from the document's copy.
#include "CommandTable.h"
#include "ConsoleDocument.h"
#include "LeftView.h"
#include "RebootTestDlg.h"
#include "Server.h"
#include "TreeCommandRules.h"
#include "TreeIds.h"

#include <QKeySequence>

// Fills the command table with the tree's commands and hands the table to the tree control. The
// local helper pairs an id, a text and a handler with a state function, which looks up the current
// server and the selected node anew at every call, so nothing about the selection is stored in the
// table. The entries capture this view and the table itself by address, so both must stay alive
// and in place for as long as a command can run or be asked for its state.
void CLeftView::AddCommands(CCommandTable& commands)
{
    GetTreeCtrl().SetCommands(&commands);
    const auto add = [this, &commands](int id, const char* text, CCommandTable::Handler handler) {
        return commands.Add(id, text, std::move(handler), [this, &commands, id] {
            CServer* server = GetDocument().GetServer();
            const TREEITEMDATA& node = GetDocument().GetSelectedNode();
            // The server can be null here, so its usability is asked only after the pointer has
            // been tested.
            auto state = TreeCommandState(id, node, server != nullptr, server && server->IsUsable());
            // Rights can only take a command away: one that the node's rules have disabled stays
            // disabled whatever the server grants.
            if (state && server && !RightsAllow(id, node, server->GetKnownRights())) state->enabled = false;
            // When the rules give no state for this id, the command keeps the enabled flag it has
            // now.
            return state.value_or(CCommandState{commands.Find(id)->isEnabled(), false, {}});
        });
    };
    add(ID_SEND_TERMINAL_MESSAGE, "Send Message", [this] { OnSendMessage(); });
    add(ID_GOTO_LINKED, "&Go To Sentrel User", [this] { OnGoTo(); });
    add(ID_REBOOT, "Re&boot Terminals", [this] { OnReboot(); });
    add(ID_CALIBRATE, "&Calibrate Touch Screen", [this] { OnCalibrate(); });
    add(ID_DISABLE, "&Disable Terminal", [this] { EnableDisable(false); });
    add(ID_ENABLE, "&Enable Terminal", [this] { EnableDisable(true); });
    add(ID_REBOOT_TERMINAL_SERVER, "Reboot Terminal Server", [this] { OnRebootTerminalServer(); });
    add(ID_REBOOT_TEST, "", [this] {
        // Start takes a reference, so without a current server the command does nothing.
        if (CServer* server = GetDocument().GetServer()) m_rebootTest->Start(*server);
    });
    // These ids are registered with an empty handler, so they have a state but no action of their
    // own.
    for (const int id : {ID_NO_ACTION_1, ID_NO_ACTION_2, ID_NO_ACTION_3}) add(id, "", {});
    add(ID_RENAME, "&Rename", [this] { OnRename(); });
    add(ID_MODIFY, "&Modify", [this] { OnModify(); });
    add(ID_ADD, "Add &Terminal", [this] { OnAdd(); });
    add(ID_ADD_VIRTUAL_SERVER, "Add Virtual Terminal Server", [this] { OnAddVirtualServer(); });
    add(ID_DEFAULT_TERMINAL, "&Configure Default Terminal", [this] { OnConfigureDefaultTerminal(); });
    add(ID_ADD_GROUP, "Add &Group", [this] { OnAddGroup(); });
    add(ID_LOCK, "&Lock", [this] { OnLock(); });
    add(ID_UNLOCK, "&Unlock", [this] { OnUnlock(); });
    add(ID_CREATE_TEST_TERMINALS, "", [this] { OnCreateTestTerminals(); });
    add(ID_RESTART, "&Restart Terminals", [this] { OnRestartTerminals(); });
    add(ID_CLEAR_EVENT_LOG, "Clear Event &Log", [this] { OnClearEventLog(); });
    // The key stands twice, after the tab in the text and in the shortcut set on the returned
    // entry; change both together.
    add(ID_FIND, "&Find\tCtrl+F", [this] { OnFind(); })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    add(ID_FIND_NEXT, "Find &Next\tF3", [this] { OnFindNext(); })->setShortcut(QKeySequence(Qt::Key_F3));
    add(ID_POWER_ON, "Power On", [this] { PowerCommand(ID_POWER_ON); });
    add(ID_POWER_OFF, "Power Off", [this] { PowerCommand(ID_POWER_OFF); });
    add(ID_SUSPEND, "Suspend", [this] { PowerCommand(ID_SUSPEND); });
    add(ID_RESET, "Reset", [this] { PowerCommand(ID_RESET); });
    add(ID_TAKE_SNAPSHOT, "&Take Snapshot", [this] { OnTakeSnapshot(); });
    add(ID_REVERT_SNAPSHOT, "&Revert to Current Snapshot", [this] { OnRevertToSnapshot(); });
    add(ID_SNAPSHOT_MANAGER, "Snapshot &Manager", [this] { OnSnapshotManager(); });
    add(ID_REMOVE_FROM_INVENTORY, "Remove from &Inventory", [this] { RemoveFromInventory(); });
    add(ID_CONTINUOUS_SYNC, "", [this] { OnContinuousSync(); });
    add(ID_DELETE, "&Delete\tCtrl+D", [this] { OnDelete(); })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
}
