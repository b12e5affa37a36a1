/*
 * Fills the record of a tree node, with one setter for each sort of node. A node setter goes
 * through Fill, which resets the record and stores kind, sub-kind, name and id, then adds the
 * flags and state it was given, and gets its command rights from ApplyKindRights. That order
 * matters: Reset turns every right on, and ApplyKindRights changes just the flags its case names,
 * reading Kind and SubKind. SetAlias comes after a node setter, and GetDisplayText and IsKind read
 * the finished record.
 */
#include "TreeItemData.h"

#include "TreeIds.h"

TREEITEMDATA::TREEITEMDATA() { Reset(); }

void TREEITEMDATA::Reset()
{
    Name.clear();
    Id = 0;
    SecondId = -1;
    Kind = KIND_NONE;
    SubKind = 0;
    Locked = 0;
    State = 0;
    // The reference count restarts too, so filling a record that is already held would lose the
    // references taken on it.
    RefCount = 0;
    Disabled = 0;
    // Rights start fully granted; the cases of ApplyKindRights that leave a flag out rely on this.
    CanModify = CanRename = CanDelete = CanLock = SortByName = CanRestart = CanCalibrate = 1;
    CanDisable = 1;
    UseServerGroups = 0;
    FromUser = 0;
}

// Works on top of the flags already there, so its result is defined by the kind alone only
// straight after Reset or when the case sets all eight flags.
void TREEITEMDATA::ApplyKindRights()
{
    switch (Kind) {
    case KIND_SERVER:
        CanRename = CanLock = 0;
        break;
    // Both kinds keep every right that Reset granted.
    case KIND_TERMINAL_GROUP:
    case KIND_TERMINAL:
        break;
    case KIND_TERMINAL_SERVER:
        CanModify = CanRename = 1;
        // Listed servers, virtual or not, cannot be deleted from the tree; servers of another
        // sub-kind can. SubKind must therefore be set before this runs.
        CanDelete = (SubKind == SUB_LISTED_SERVER || SubKind == SUB_LISTED_VIRTUAL_SERVER) ? 0 : 1;
        CanLock = SortByName = 0;
        break;
    case KIND_DISPLAY_CLIENT:
        CanModify = CanRename = CanDelete = CanLock = 1;
        break;
    // Sets all eight flags, so nothing remains of the rights an earlier kind left in the record.
    case KIND_TERMINAL_DISPLAY_CLIENT:
        CanModify = CanRename = 1;
        CanDelete = CanLock = SortByName = CanRestart = CanCalibrate = CanDisable = 0;
        break;
    // SortByName is left alone, so after a reset these folders lose every right yet still sort by
    // name.
    case KIND_DISPLAY_SERVERS_FOLDER:
    case KIND_DISPLAY_CLIENTS_FOLDER:
    case KIND_USERS_FOLDER:
        CanModify = CanRename = CanDelete = CanLock = CanRestart = CanCalibrate = CanDisable = 0;
        break;
    case KIND_USER_GROUP:
    case KIND_USER:
        CanRestart = 1;
        CanCalibrate = 0;
        break;
    case KIND_CAMERA:
    case KIND_OVERLAY:
    case KIND_VCENTER:
        CanModify = CanRename = CanDelete = CanLock = 1;
        CanRestart = CanCalibrate = CanDisable = 0;
        break;
    // A kind without its own case can be modified but gets no other command; SortByName keeps its
    // value.
    default:
        CanModify = 1;
        CanRename = CanDelete = CanLock = CanRestart = CanCalibrate = CanDisable = 0;
        break;
    }
}

// Resets first, so state and flags of an earlier use cannot leak into the new node; whatever a
// setter adds has to be assigned after this call.
void TREEITEMDATA::Fill(uint32_t kind, uint32_t subKind, const std::string& name, int64_t id)
{
    Reset();
    Kind = kind;
    SubKind = subKind;
    Name = name;
    Id = id;
}

void TREEITEMDATA::SetServerNode(const std::string& name)
{
    Fill(KIND_SERVER, 0, name, 0);
    ApplyKindRights();
}

void TREEITEMDATA::SetFolder(const std::string& name, uint32_t kind, uint32_t subKind)
{
    Fill(kind, subKind, name, 0);
    // 3 is the largest value the signed three-bit field holds, so it can be assigned directly
    // without SetState.
    State = 3;
    ApplyKindRights();
}

void TREEITEMDATA::SetUsersFolder(const std::string& name) { SetFolder(name, KIND_USERS_FOLDER, 0); }

void TREEITEMDATA::SetTerminalGroup(const std::string& name, int64_t id, bool useServerGroups, bool locked)
{
    Fill(KIND_TERMINAL_GROUP, 0, name, id);
    UseServerGroups = useServerGroups;
    Locked = locked;
    State = 3;
    ApplyKindRights();
}

void TREEITEMDATA::SetTerminal(const std::string& name, int64_t id, bool locked, int state, bool useServerGroups, bool disabled)
{
    Fill(KIND_TERMINAL, SUB_TERMINAL, name, id);
    Locked = locked;
    // SetState folds the value into the signed field: 5 is stored as -3, and GetStateBits gives 5
    // back.
    SetState(state);
    UseServerGroups = useServerGroups;
    Disabled = disabled;
    ApplyKindRights();
}

void TREEITEMDATA::SetShadowTerminal(const std::string& name, int64_t id, bool locked, int state, bool useServerGroups,
                                     bool disabled)
{
    SetTerminal(name, id, locked, state, useServerGroups, disabled);
    // SetTerminal has stored SUB_TERMINAL, so the sub-kind is replaced afterwards.
    SubKind = SUB_SHADOW_TERMINAL;
    ApplyKindRights();
}

void TREEITEMDATA::SetTerminalServer(const std::string& name, int64_t id, uint32_t subKind, int state)
{
    Fill(KIND_TERMINAL_SERVER, subKind, name, id);
    SetState(state);
    ApplyKindRights();
}

void TREEITEMDATA::SetTerminalServer(const std::string& name, int64_t id, uint32_t subKind, int state, bool disabled)
{
    SetTerminalServer(name, id, subKind, state);
    // The shorter overload leaves the node enabled through Reset, so the flag must follow it. The
    // rights do not depend on Disabled and need no second pass.
    Disabled = disabled;
}

void TREEITEMDATA::SetDisplayClient(const std::string& name, int64_t id, uint32_t subKind, bool locked, bool fromUser)
{
    Fill(KIND_DISPLAY_CLIENT, subKind, name, id);
    Locked = locked;
    FromUser = fromUser;
    ApplyKindRights();
}

void TREEITEMDATA::SetTerminalDisplayClient(const std::string& name, int64_t id, uint32_t subKind, bool locked, bool fromUser)
{
    SetDisplayClient(name, id, subKind, locked, fromUser);
    // The kind changes after the shared filling, so the rights are worked out again for the
    // narrower kind.
    Kind = KIND_TERMINAL_DISPLAY_CLIENT;
    ApplyKindRights();
}

void TREEITEMDATA::SetUserGroup(const std::string& name, int64_t id, bool locked)
{
    Fill(KIND_USER_GROUP, 0, name, id);
    Locked = locked;
    State = 3;
    ApplyKindRights();
}

void TREEITEMDATA::SetUser(const std::string& name, int64_t id, bool locked, int state, bool disabled)
{
    Fill(KIND_USER, 0, name, id);
    Locked = locked;
    SetState(state);
    Disabled = disabled;
    ApplyKindRights();
}

void TREEITEMDATA::SetCamera(const std::string& name, int64_t id, uint32_t subKind, int state, bool locked)
{
    Fill(KIND_CAMERA, subKind, name, id);
    SetState(state);
    Locked = locked;
    ApplyKindRights();
    // Must follow ApplyKindRights, whose camera case grants CanDelete; an overlay camera loses it
    // here.
    if (subKind == SUB_OVERLAY_CAMERA) CanDelete = CanRestart = CanCalibrate = CanDisable = 0;
}

void TREEITEMDATA::SetOverlay(const std::string& name, int64_t id, int state)
{
    Fill(KIND_OVERLAY, 0, name, id);
    SetState(state);
    ApplyKindRights();
}

void TREEITEMDATA::SetVCenterObject(const std::string& name, int64_t id, uint32_t subKind, int state, bool locked)
{
    Fill(KIND_VCENTER, subKind, name, id);
    SetState(state);
    Locked = locked;
    ApplyKindRights();
}

void TREEITEMDATA::SetVCenterObjectByKey(const std::string& name, const std::string& key, uint32_t subKind, int state,
                                         bool locked)
{
    // The id is -1 for each of these nodes, so Key is what tells them apart.
    SetVCenterObject(name, -1, subKind, state, locked);
    Key = key;
}

// Call it after the node setter, because Fill puts SecondId back to -1.
void TREEITEMDATA::SetAlias(const std::string& alias, int64_t secondId)
{
    Alias = alias;
    SecondId = secondId;
}

std::string TREEITEMDATA::GetDisplayText() const
{
    if ((Kind == KIND_TERMINAL || Kind == KIND_USER) && !Alias.empty()) return Name + " (" + Alias + ")";
    return Name;
}

bool TREEITEMDATA::IsKind(uint32_t kind, int32_t subKind) const
{
    if (Kind != kind) return false;
    // Asking for 6 matches a stored 2, since 6 & 2 is 2, while asking for 4 does not match 3. A
    // request for 0 shares no bit with anything and matches only through the equality test.
    return subKind == -1 || uint32_t(subKind) == SubKind || (uint32_t(subKind) & SubKind) != 0;
}
