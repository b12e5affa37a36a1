/*
 * Works out, from a node's kind, subkind and flags, whether a tree command may run and which label
 * it shows. TreeCommandState switches on the command id and hands the commands with longer rules
 * to one helper each, and On builds every result. RightsAllow is a separate question: NeededRight
 * turns the command and node into the name of a right, which is then looked up in the rights
 * given. Neither answer takes the other into account, so a caller that needs both has to ask both.
 */
#include "TreeCommandRules.h"

#include "TreeIds.h"

namespace {

// A state without text leaves the entry's label as it is, so helpers pass a text only where the
// label depends on the node.
CCommandState On(bool enabled, std::string text = {}) { return CCommandState{enabled, false, std::move(text)}; }

// AddByKind, AddGroupByKind and CreateRight all start with this test. A kind added here therefore
// gets both Add commands and needs the "Create Terminals" right at once.
bool IsTerminalLike(uint32_t kind) { return kind == KIND_SERVER || kind == KIND_TERMINAL_GROUP || kind == KIND_TERMINALS_FOLDER; }

bool IsLockable(uint32_t kind)
{
    // Decides for both ID_LOCK and ID_UNLOCK. A kind not listed, such as KIND_TERMINAL_SERVER, has
    // both greyed even when its CanLock is set.
    switch (kind) {
    case KIND_TERMINAL_GROUP:
    case KIND_TERMINAL:
    case KIND_DISPLAY_CLIENT:
    case KIND_USER_GROUP:
    case KIND_USER:
    case KIND_CAMERA:
    case KIND_OVERLAY: return true;
    default: return false;
    }
}

// The label and whether the node's kind offers the command; the server's connection aside.
CCommandState AddByKind(const TREEITEMDATA& d)
{
    // Doubles as the label of the greyed command, so a node that takes no new object still resets
    // the text an earlier node left behind.
    const char* other = "Add &Terminal";
    if (IsTerminalLike(d.Kind)) return On(true, other);
    switch (d.Kind) {
    case KIND_DISPLAY_SERVERS_FOLDER:
        // This kind covers several folders and only the subkind tells them apart; a subkind other
        // than these two gets the greyed default.
        if (d.SubKind == SUB_TERMINAL_SERVERS_FOLDER) return On(true, "Add Terminal Server");
        if (d.SubKind == SUB_CAMERAS_FOLDER) return On(true, "Add &Camera");
        return On(false, other);
    case KIND_DISPLAY_CLIENTS_FOLDER: return On(true, "Add Display Client");
    case KIND_USER_GROUP:
    case KIND_USERS_FOLDER: return On(true, "Add Sentrel User");
    case KIND_CAMERA: return d.SubKind == SUB_CAMERA_GROUP ? On(true, "Add &Camera") : On(false, other);
    case KIND_VCENTER:
        if (d.SubKind == SUB_VCENTER_SERVERS) return On(true, "Add &VCenter Server");
        // Below the servers folder, Add makes a folder rather than a server, so both the label and
        // the right needed differ from the case above.
        if (d.SubKind == SUB_VC_FOLDER || d.SubKind == SUB_VC_SERVER) return On(true, "Add &Folder");
        return On(false, other);
    default: return On(false, other);
    }
}

CCommandState AddGroupByKind(const TREEITEMDATA& d)
{
    // The cases are narrower than in AddByKind: the display clients folder and the vCenter nodes
    // offer Add but no Add Group, and fall to the default here.
    const char* other = "Add Terminal &Group";
    if (IsTerminalLike(d.Kind)) return On(true, other);
    switch (d.Kind) {
    case KIND_DISPLAY_SERVERS_FOLDER: return d.SubKind == SUB_CAMERAS_FOLDER ? On(true, "Add Camera &Group") : On(false, other);
    case KIND_USER_GROUP:
    case KIND_USERS_FOLDER: return On(true, "Add Sentrel User Group");
    // A camera node that is no group keeps the camera wording while greyed, unlike in AddByKind,
    // where it falls back to the terminal label.
    case KIND_CAMERA: return On(d.SubKind == SUB_CAMERA_GROUP, "Add Camera &Group");
    default: return On(false, other);
    }
}

// A disconnected server greys the command but keeps the node's label, not the last node's;
// without a server the command keeps the label it has.
std::optional<CCommandState> WhenConnected(CCommandState state, bool current, bool connected)
{
    if (!current) return On(false);
    // The connection can only take the command away: a kind that refused it stays refused when
    // connected, as false && true is false.
    state.enabled = state.enabled && connected;
    return state;
}

CCommandState AddVirtualServerByKind(const TREEITEMDATA& d)
{
    if (d.Kind == KIND_DISPLAY_SERVERS_FOLDER && d.SubKind == SUB_TERMINAL_SERVERS_FOLDER) return On(true, "Add Virtual Terminal Server");
    return On(false, "Add Virtual Object");
}

std::optional<CCommandState> DeleteState(const TREEITEMDATA& d, bool current, bool connected)
{
    if (!current) return On(false);
    // Tested before the connection is looked at, so a server that cannot be reached can still be
    // removed from the tree.
    if (d.Kind == KIND_SERVER) return On(true, "Remove Corviskline Server");
    // Has to come before the general return below, which would accept this node too but label it
    // as a plain delete.
    if (d.Kind == KIND_VCENTER && d.SubKind == SUB_VC_SERVER) return On(connected && d.CanDelete, "&Remove VCenter Server");
    // The VCenter Servers folder has nothing to delete.
    const bool deletes = !(d.Kind == KIND_VCENTER && d.SubKind == SUB_VCENTER_SERVERS);
    return On(deletes && connected && d.CanDelete, "&Delete\tCtrl+D");
}

std::optional<CCommandState> RebootState(const TREEITEMDATA& d, bool connected)
{
    // Only a single terminal is held to this state. A group goes by CanRestart, the terminals
    // folder by the connection alone, and a terminal server by CanRestart without the connection.
    const bool up = d.State == 3;
    switch (d.Kind) {
    case KIND_TERMINAL_GROUP: return On(connected && d.CanRestart, "Re&boot Terminals");
    case KIND_TERMINAL: return On(connected && d.CanRestart && up, "Re&boot Terminal");
    case KIND_TERMINAL_SERVER: return On(d.CanRestart, "Re&boot Terminals");
    case KIND_TERMINALS_FOLDER: return On(connected, "Re&boot Terminals");
    default: return On(false, "Re&boot Terminal");
    }
}

std::optional<CCommandState> RestartState(const TREEITEMDATA& d, bool connected)
{
    const bool up = d.State == 3;
    switch (d.Kind) {
    case KIND_TERMINAL_GROUP: return On(connected && d.CanRestart, "&Restart Terminals");
    case KIND_TERMINAL_SERVER: return On(d.CanRestart, "&Restart Terminals");
    case KIND_TERMINAL: return On(connected && d.CanRestart && up, "&Restart Terminal");
    case KIND_TERMINALS_FOLDER: return On(connected, "&Restart Terminals");
    // For user nodes the same command id logs off, hence the different label.
    case KIND_USER_GROUP:
    case KIND_USER: return On(connected && d.CanRestart && up, "Logoff User");
    default: return On(false, "&Restart Terminal");
    }
}

std::optional<CCommandState> DisableState(const TREEITEMDATA& d, bool connected, bool enable)
{
    // A terminal or user offers the command only when it would change its state.
    const bool changes = enable ? bool(d.Disabled) : !d.Disabled;
    // One function serves both commands. With Disabled set on a terminal, Enable gives changes =
    // true and is offered, while Disable gives false and is greyed. Group, folder and terminal
    // server nodes do not look at Disabled, so both commands can be on for them together.
    const std::string verb = enable ? "&Enable " : "&Disable ";
    switch (d.Kind) {
    case KIND_TERMINAL_GROUP: return On(connected && d.CanDisable, verb + "Group Terminals");
    case KIND_TERMINAL: return On(connected && d.CanDisable && changes, verb + "Terminal");
    case KIND_TERMINAL_SERVER: return On(d.CanDisable, verb + "Terminal Server");
    case KIND_TERMINALS_FOLDER: return On(connected, verb + "Terminals");
    case KIND_USER_GROUP: return On(connected && d.CanDisable, verb + "Users");
    case KIND_USER: return On(connected && d.CanDisable && changes, verb + "User");
    default: return On(false, verb + "Terminal");
    }
}

std::optional<CCommandState> ClearEventLogState(const TREEITEMDATA& d, bool current, bool connected)
{
    if (!current) return On(false);
    switch (d.Kind) {
    case KIND_SERVER:
    case KIND_TERMINAL_GROUP:
    case KIND_TERMINAL:
    case KIND_TERMINAL_SERVER:
    case KIND_TERMINALS_FOLDER:
    case KIND_USERS_FOLDER:
    case KIND_USER_GROUP:
    case KIND_USER: return On(connected);
    default: return On(false);
    }
}

// The right the server asks for to store a new object added at the node, or none.
const char* CreateRight(int id, const TREEITEMDATA& d)
{
    // Follows the cases of AddByKind and AddGroupByKind; a kind that gains an Add command there
    // needs its right here, or RightsAllow lets it through unchecked.
    if (IsTerminalLike(d.Kind)) return "Create Terminals";
    switch (d.Kind) {
    case KIND_DISPLAY_SERVERS_FOLDER:
        if (d.SubKind == SUB_TERMINAL_SERVERS_FOLDER) return "Create Terminal Servers";
        return d.SubKind == SUB_CAMERAS_FOLDER ? "Create Cameras" : nullptr;
    case KIND_DISPLAY_CLIENTS_FOLDER: return "Create Application Groups";
    case KIND_USER_GROUP:
    case KIND_USERS_FOLDER: return "Create Users";
    case KIND_CAMERA: return d.SubKind == SUB_CAMERA_GROUP ? "Create Cameras" : nullptr;
    // The id matters because Add Group comes through here as well. Adding a folder below a vCenter
    // server yields no right, which RightsAllow takes as permitted.
    case KIND_VCENTER: return id == ID_ADD && d.SubKind == SUB_VCENTER_SERVERS ? "Create VMWare" : nullptr;
    default: return nullptr;
    }
}

// The right the server asks for to store a change of the node's object, or none.
const char* EditRight(const TREEITEMDATA& d)
{
    switch (d.Kind) {
    case KIND_TERMINAL_GROUP:
    case KIND_TERMINAL: return "Edit Terminals";
    case KIND_TERMINAL_SERVER: return "Edit Terminal Servers";
    case KIND_DISPLAY_CLIENT:
    case KIND_TERMINAL_DISPLAY_CLIENT:
    case KIND_OVERLAY: return "Edit Application Groups";
    case KIND_USER_GROUP:
    case KIND_USER: return "Edit Users";
    case KIND_CAMERA: return "Edit Cameras";
    case KIND_VCENTER: return d.SubKind == SUB_VC_SERVER ? "Edit VMWare" : nullptr;
    default: return nullptr;
    }
}

const char* NeededRight(int id, const TREEITEMDATA& d)
{
    // The rights for a virtual server and for the default terminal do not depend on the node. Ids
    // not listed, delete and reboot among them, need no right here.
    switch (id) {
    case ID_ADD:
    case ID_ADD_GROUP: return CreateRight(id, d);
    case ID_ADD_VIRTUAL_SERVER: return "Create Terminal Servers";
    case ID_MODIFY: return EditRight(d);
    case ID_DEFAULT_TERMINAL: return "Edit Terminals";
    default: return nullptr;
    }
}

}  // namespace

bool RightsAllow(int id, const TREEITEMDATA& d, const CStringArrayEx* rights)
{
    // Null rights leave `right` null too, so the return below stops at its first test and never
    // follows the null pointer.
    const char* right = rights ? NeededRight(id, d) : nullptr;
    return !right || rights->Find(right) >= 0;
}

std::optional<CCommandState> TreeCommandState(int id, const TREEITEMDATA& d, bool current, bool connected)
{
    // The same test stands in RebootState and RestartState, so a change to what counts as up has
    // to reach all three.
    const bool up = d.State == 3;
    switch (id) {
    case ID_MODIFY: return On(connected && d.CanModify);
    case ID_DELETE: return DeleteState(d, current, connected);
    case ID_ADD: return WhenConnected(AddByKind(d), current, connected);
    case ID_ADD_GROUP: return WhenConnected(AddGroupByKind(d), current, connected);
    case ID_ADD_VIRTUAL_SERVER: return WhenConnected(AddVirtualServerByKind(d), current, connected);
    case ID_DEFAULT_TERMINAL: return On(connected);
    case ID_SEND_TERMINAL_MESSAGE:
        if (!connected) return On(false);
        // A single terminal or user must be up to get a message; for a group the connection is
        // enough.
        if (d.Kind == KIND_TERMINAL || d.Kind == KIND_USER) return On(up);
        return On(d.Kind == KIND_TERMINAL_GROUP || d.Kind == KIND_USER_GROUP);
    case ID_REBOOT: return RebootState(d, connected);
    case ID_RESTART: return RestartState(d, connected);
    case ID_CALIBRATE:
        if (d.Kind == KIND_TERMINAL_GROUP || d.Kind == KIND_TERMINALS_FOLDER) return On(connected && d.CanCalibrate);
        return On(d.Kind == KIND_TERMINAL && connected && d.CanCalibrate && up);
    // Lock and Unlock exclude each other through Locked: for a lockable node with CanLock set,
    // exactly one is enabled. Neither asks for a connection.
    case ID_LOCK: return On(IsLockable(d.Kind) && d.CanLock && !d.Locked);
    case ID_UNLOCK: return On(IsLockable(d.Kind) && d.CanLock && d.Locked);
    case ID_RENAME: return On(current && d.CanRename);
    case ID_DISABLE: return DisableState(d, connected, false);
    case ID_ENABLE: return DisableState(d, connected, true);
    case ID_CLEAR_EVENT_LOG: return ClearEventLogState(d, current, connected);
    case ID_REBOOT_TERMINAL_SERVER:
        // Needs a current server but not a connected one, and greys the command on terminal server
        // nodes of any other subkind.
        return On(current && d.Kind == KIND_TERMINAL_SERVER && (d.SubKind == SUB_TERMINAL_SERVER || d.SubKind == SUB_VIRTUAL_SERVER));
    case ID_REMOVE_FROM_INVENTORY:
        if (!current) return On(false);
        if (d.Kind == KIND_VCENTER && (d.SubKind == SUB_VC_VIRTUAL_MACHINE || d.SubKind == SUB_VC_VIRTUAL_APP))
            return On(connected && d.CanDelete, "&Unregister");
        return On(false);
    case ID_FIND:
    case ID_FIND_NEXT:
    case ID_GOTO_LINKED: return On(true);
    case ID_NO_ACTION_1:
    case ID_NO_ACTION_2:
    case ID_NO_ACTION_3:
        return On(connected && (d.Kind == KIND_SERVER || d.Kind == KIND_TERMINAL_GROUP || d.Kind == KIND_TERMINAL));
    // The only way to an empty result, since every helper called above returns a state.
    default: return std::nullopt;
    }
}

const std::vector<std::pair<const char*, std::vector<int>>>& TreeMenuLayout()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference. Some commands with a state above, such as ID_ADD_VIRTUAL_SERVER and
    // ID_GOTO_LINKED, are in neither pop-up.
    static const std::vector<std::pair<const char*, std::vector<int>>> layout = {
        {"&Edit", {ID_ADD, ID_ADD_GROUP, ID_MODIFY, ID_RENAME, ID_DELETE, 0, ID_LOCK, ID_UNLOCK, 0, ID_FIND, ID_FIND_NEXT}},
        {"&Tools", {ID_SEND_TERMINAL_MESSAGE, ID_REBOOT, ID_RESTART, ID_CALIBRATE, 0, ID_DISABLE, ID_ENABLE, 0, ID_REBOOT_TERMINAL_SERVER, 0,
                    ID_CLEAR_EVENT_LOG}},
    };
    return layout;
}
