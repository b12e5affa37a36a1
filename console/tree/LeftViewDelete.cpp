// Delete of tree objects: the question, the object's lock, the checks that refuse the deletion
// and one batch of statements; the server's change events then take the nodes away.
#include "ConsoleDocument.h"
#include "LeftView.h"
#include "Server.h"
#include "TSGroupConfiguration.h"
#include "TerminalServerConfiguration.h"
#include "TreeHeldLock.h"
#include "TreeIds.h"
#include "TreeLockQuestions.h"
#include "TreeStatements.h"
#include "UserPrompts.h"

namespace {

// Deletes the selected tree object by turning it into SQL statements or by editing a loaded
// configuration. OnDelete picks the method by node kind. Terminals, users and cameras share one
// walk over the in-memory tree, which calls a small functor per id to append that kind's deletes
// to a batch; the batch is sent in one call after the user has answered. Terminal servers and
// display clients go through their configuration objects instead. Message boxes run events, so the
// methods here copy the node first and test the server reference again before they use it
// afterwards.
int64_t ParentOf(const CTree& tree, int64_t id)
{
    const CTreeNode* node = tree.FindNode(id);
    return node && node->GetParent() ? node->GetParent()->GetId() : 0;
}

// Gives the direct children only, in sibling order; deeper levels are reached by the callers' own
// recursion. A node without children gives an empty list.
std::vector<int64_t> ChildIds(const CTreeNode& node)
{
    std::vector<int64_t> ids;
    for (const CTreeNode* child = node.GetFirstChild(); child; child = child->GetNextSibling()) ids.push_back(child->GetId());
    return ids;
}

// Children first when recursive, else a group's members one level up: the steps the three
// hierarchies share before each kind's own deletes.
template <typename Own>
void BuildHierarchyDelete(const CTree& tree, const char* treeTable, int64_t id, bool group, bool recursive,
                          const Own& own)
{
    // An id that the tree doesn't hold skips the child steps, but its own deletes are still added
    // below. Take group 5 under group 2 with members 7 and 8. Recursive gives the deletes of 7, of
    // 8 and then of 5. Not recursive gives one update that sets ParentId to 2 where it was 5, then
    // the deletes of 5. For a group at the top level ParentOf returns 0, so its members get
    // ParentId 0.
    if (const CTreeNode* node = tree.FindNode(id)) {
        if (recursive)
            for (const int64_t child : ChildIds(*node)) BuildHierarchyDelete(tree, treeTable, child, group, true, own);
        else if (group)
            own.batch.push_back(UpdateSql(treeTable, {{"ParentId", ParentOf(tree, id)}}, {{"ParentId", id}}));
    }
    // The group's own rows go last, after its members have been deleted or moved, so the batch
    // never leaves members pointing at a group it has already removed.
    own(id, group);
}

// Appends the statements for one terminal id and sends nothing itself. It holds references only,
// so the server, the batch and the list edits must outlive the walk that calls it.
struct TerminalDeletes
{
    CServer& server;
    std::vector<std::string>& batch;
    // One object serves all ids of a walk, so the list edits of several terminals pass through the
    // same instance.
    CListEdits& lists;
    void operator()(int64_t id, bool group) const
    {
        batch.push_back(DeleteSql("Terminals", {{"TerminalId", id}}));
        batch.push_back(DeleteSql("Tree", {{"TerminalId", id}}));
        batch.push_back(DeleteSql("ConfiguredModules", {{"TermId", id}}));
        batch.push_back(DeleteSql("ModuleSettings", {{"TermId", id}}));
        batch.push_back(DeleteSql("Permissions", {{"objectid", id}, {"objecttype", "terminal"}}));
        batch.push_back(DeleteSql("ScheduledEvents", {{"ObjectType", "terminal"}, {"ObjectId", id}}));
        batch.push_back(DeleteSql("TerminalData", {{"TerminalId", id}}));
        if (!group) lists.RemoveMessageTerminal(server, id, batch);
        // These statements are added from version 9 on; for a server of version 8 the batch ends
        // before them.
        if (server.Version > 8) {
            lists.RemoveId(server, "TerminalServerGroups", "ShadowTerminals", "", id, "", batch);
            batch.push_back(DeleteSql("ConfigurationOverride", {{"ObjectType", "Terminal"}, {"ObjectId", id}}));
            batch.push_back(DeleteSql("ArpTable", {{"TerminalId", id}}));
            batch.push_back(DeleteSql("TerminalArp", {{"TerminalId", id}}));
        }
    }
};

// Appends the statements for one user or user group. It needs no server, since its statements
// depend on the id alone.
struct UserDeletes
{
    std::vector<std::string>& batch;
    // The second parameter is unused but must stay, because BuildHierarchyDelete calls its functor
    // with the id and the group flag.
    void operator()(int64_t id, bool) const
    {
        batch.push_back(DeleteSql("Users", {{"UserId", id}}));
        batch.push_back(DeleteSql("UserTree", {{"UserId", id}}));
        batch.push_back(DeleteSql("Permissions", {{"objectid", id}, {"objecttype", "user"}}));
        batch.push_back(DeleteSql("ScheduledEvents", {{"ObjectType", "user"}, {"ObjectId", id}}));
        batch.push_back(DeleteSql("ConfigurationOverride", {{"ObjectType", "User"}, {"ObjectId", id}}));
    }
};

// Appends the deletes for one camera or camera group and takes the id out of the overlays' camera
// lists, which are text values and not rows that a plain delete could match.
struct CameraDeletes
{
    CServer& server;
    std::vector<std::string>& batch;
    CListEdits& lists;
    void operator()(int64_t id, bool) const
    {
        batch.push_back(DeleteSql("Cameras", {{"CameraId", id}}));
        batch.push_back(DeleteSql("CameraTree", {{"CameraId", id}}));
        // An overlay whose last camera goes keeps the single id 0.
        lists.RemoveId(server, "Overlays", "Value", "Attribute = 'Cameras' AND ", id, "0", batch);
    }
};

// The question of a group: Yes deletes the members too, No (the default) moves them up, Cancel ends.
int AskGroup(const std::string& text)
{
    return UserPrompts().MessageBox(text, kCaption, MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2);
}

}  // namespace

// Chooses the delete method by the kind of the selected node. Single objects and groups share a
// method, which tells them apart again by itself; camera groups have no kind of their own and are
// known by their SubKind. Other kinds do nothing.
void CLeftView::OnDelete()
{
    switch (GetDocument().GetSelectedNode().Kind) {
    case KIND_SERVER: DeleteServer(); break;
    case KIND_TERMINAL:
    case KIND_TERMINAL_GROUP: DeleteTerminal(); break;
    case KIND_TERMINAL_SERVER: DeleteTerminalServer(); break;
    case KIND_DISPLAY_CLIENT: DeleteDisplayClient(); break;
    case KIND_USER:
    case KIND_USER_GROUP: DeleteUser(); break;
    case KIND_CAMERA: DeleteCamera(); break;
    case KIND_OVERLAY: DeleteOverlay(); break;
    case KIND_VCENTER: DeleteVCenterObject(); break;
    default: break;
    }
}

// Only appends to the batch; the caller sends it. With recursive set the members are deleted too,
// and with group alone they move up one level. With neither, just the deletes of the id itself are
// added.
void CLeftView::BuildTerminalDeleteSql(CServer& server, int64_t id, bool group, bool recursive, std::vector<std::string>& batch)
{
    CListEdits lists;
    BuildHierarchyDelete(server.TerminalTree, "Tree", id, group, recursive, TerminalDeletes{server, batch, lists});
}

void CLeftView::BuildUserDeleteSql(CServer& server, int64_t id, bool group, bool recursive, std::vector<std::string>& batch)
{
    BuildHierarchyDelete(server.UserTree, "UserTree", id, group, recursive, UserDeletes{batch});
}

// The list edits live for this one call, so a second call into the same batch starts with a fresh
// CListEdits.
void CLeftView::BuildCameraDeleteSql(CServer& server, int64_t id, bool group, bool recursive, std::vector<std::string>& batch)
{
    CListEdits lists;
    BuildHierarchyDelete(server.CameraTree, "CameraTree", id, group, recursive, CameraDeletes{server, batch, lists});
}

// Overlays form no hierarchy here, so two statements are enough. The server parameter isn't used.
void CLeftView::BuildOverlayDeleteSql(CServer&, int64_t id, std::vector<std::string>& batch)
{
    batch.push_back(DeleteSql("Overlays", {{"OverlayId", id}}));
    batch.push_back(DeleteSql("OverlayOwner", {{"OverlayId", id}}));
}

// Asks the database, not the tree, whether an overlay lists the id; for id 12 the condition is
// listcontains(12,Value,';'), which suits a value such as 3;12;40. With withMembers it goes on
// depth first through the children in the tree, one query per id, and stops at the first hit.
bool CLeftView::IsCameraInOverlay(CServer& server, int64_t id, bool withMembers)
{
    const CDataTable rows = QueryRows(server, "SELECT id FROM Overlays WHERE Attribute = 'Cameras' AND listcontains(" +
                                                  std::to_string(id) + ",Value,';')");
    if (rows.GetRowCount() > 0) return true;
    if (!withMembers) return false;
    const CTreeNode* node = server.CameraTree.FindNode(id);
    // A node that the tree doesn't hold has no members to look at, so its own query has already
    // decided the answer.
    if (!node) return false;
    for (const int64_t child : ChildIds(*node))
        if (IsCameraInOverlay(server, child, true)) return true;
    return false;
}

// Locks first, asks second and deletes last, so the user isn't asked about an object that can't be
// locked. For a group, No is a real choice that keeps the members, and takes a path of its own
// because the server then checks those members.
void CLeftView::DeleteTerminal()
{
    const CServerRef server = GetDocument().GetServer();
    if (!server || !server->IsConnected()) return;
    // A copy, because the question runs events and the document's selected node may be another one
    // by the time the answer comes.
    const TREEITEMDATA node = GetDocument().GetSelectedNode();
    const bool group = node.Kind == KIND_TERMINAL_GROUP;
    // Declared after the server reference, so it's destroyed before it, and it stays in scope
    // until the method returns on whichever path.
    CHeldLock lock(*server, "Terminals", node.Id);
    if (!lock.Take(group ? "Unable to Lock Group" : "Unable to Lock Terminal")) return;
    const int answer = group ? AskGroup("Do you want to delete the Terminals for Group " + node.Name +
                                        " as well?\n\nNOTE: If no, Group Members will be assigned to the parent group")
                             : UserPrompts().MessageBox("Delete Terminal " + node.Name + ". Are You Sure?", "Delete Terminal",
                                                        MB_YESNO | MB_ICONWARNING);
    // The question ran events: the server may have been removed meanwhile.
    if ((answer != IDYES && !(group && answer == IDNO)) || !server) return;
    SetStatus((group ? "Deleting Group " : "Deleting Terminal ") + node.Name);
    std::vector<std::string> batch;
    // Here group also serves as the recursive flag: a single terminal passes false for both, while
    // a group reaches this branch only with Yes and passes true for both.
    if (!group || answer == IDYES) {
        BuildTerminalDeleteSql(*server, node.Id, group, group, batch);
        server->SqlQueries(batch);
    } else {
        // The members must be read before the batch runs: its update gives them a new ParentId,
        // and afterwards this query would no longer find them under the group.
        const CDataTable members = QueryRows(*server, "SELECT TerminalId FROM Tree WHERE ParentId = " + std::to_string(node.Id));
        CDataTable ids;
        ids.AddColumn("Id", 3);
        for (int64_t row = 0; row < members.GetRowCount(); ++row) ids.SetInt64At(ids.AddRows(1), 0, members.GetInt64(row, "TerminalId"));
        BuildTerminalDeleteSql(*server, node.Id, true, false, batch);
        CDataTable changes;
        // The order of the conditions matters: the check runs only once the batch has succeeded,
        // and the first column is read only when there are both rows and columns. With no changes
        // there's no message.
        if (server->SqlQueries(batch) && server->Execute("IntegrityCheck", &ids, &changes) && changes.GetRowCount() > 0 &&
            changes.GetColumnCount() > 0) {
            std::string text = "The following changes were made : \n";
            for (int64_t row = 0; row < changes.GetRowCount(); ++row) text += changes.GetStringAt(row, 0) + "\n";
            UserPrompts().MessageBox(text, "Corviskline Integrity Check", MB_OK);
        }
    }
    SetStatus("");
    // The selection leaves the deleted node at once, since its item goes only when the server's
    // change events arrive.
    if (m_terminals) GetTreeCtrl().SelectAndNotify(m_terminals);
}

// The same course as DeleteTerminal, but without an integrity check afterwards, so one build call
// covers both answers for a group.
void CLeftView::DeleteUser()
{
    const CServerRef server = GetDocument().GetServer();
    if (!server || !server->IsConnected()) return;
    const TREEITEMDATA node = GetDocument().GetSelectedNode();
    const bool group = node.Kind == KIND_USER_GROUP;
    CHeldLock lock(*server, "Users", node.Id);
    if (!lock.Take(group ? "Unable to Lock User Group" : "Unable to Lock User")) return;
    const int answer = group ? AskGroup("Do you want to delete the Users for Group " + node.Name +
                                        " as well?\n\nNOTE: If no, Group Members will be assigned to the parent group")
                             : UserPrompts().MessageBox("Delete User " + node.Name + ". Are You Sure?", "Delete User",
                                                        MB_YESNO | MB_ICONWARNING);
    // A single user goes on only with Yes; a group goes on with Yes or No. Cancel ends here, and
    // so does a server that went away during the question.
    if ((answer != IDYES && !(group && answer == IDNO)) || !server) return;
    SetStatus((group ? "Deleting User Group " : "Deleting User ") + node.Name);
    std::vector<std::string> batch;
    // Recursive only for a group answered with Yes. A group answered with No passes group without
    // recursive, which moves the members to the parent.
    BuildUserDeleteSql(*server, node.Id, group, group && answer == IDYES, batch);
    server->SqlQueries(batch);
    SetStatus("");
    if (m_users) GetTreeCtrl().SelectAndNotify(m_users);
}

// Differs from the terminal and user deletes in that it refuses a camera still listed in an
// overlay. That check comes after the question, because the answer decides whether a group's
// members must be looked at as well.
void CLeftView::DeleteCamera()
{
    const CServerRef server = GetDocument().GetServer();
    const TREEITEMDATA node = GetDocument().GetSelectedNode();
    if (!server || !server->IsConnected() || node.Kind != KIND_CAMERA) return;
    const bool group = node.SubKind == SUB_CAMERA_GROUP;
    CHeldLock lock(*server, "Cameras", node.Id);
    if (!lock.Take(group ? "Unable to Lock Camera Group" : "Unable to Lock Camera")) return;
    int answer = 0;
    if (group) {
        answer = UserPrompts().MessageBox("Do you want to delete all the Cameras in the group " + node.Name +
                                              " as well?\n\nNOTE: If no, Group Members will be assigned to the parent group",
                                          kCaption, MB_YESNOCANCEL | MB_DEFBUTTON2);
        // Cancel ends before the overlay query, whereas No for a single camera still passes
        // through it and ends further down.
        if (answer == IDCANCEL) return;
    } else {
        answer = UserPrompts().MessageBox("Delete Camera " + node.Name + ". Are You Sure?", kCaption, MB_YESNO);
    }
    // The question ran events, and the overlay check below needs a live server.
    if (!server) return;
    // The use is checked whatever the answer, so a camera in use always says so.
    if (IsCameraInOverlay(*server, node.Id, group && answer == IDYES)) {
        // The members count only when they would be deleted too. For a group answered with No, a
        // member in use doesn't block the deletion, as it merely moves up.
        UserPrompts().MessageBox("Delete Camera " + node.Name +
                                     (group ? ". This camera group or a camera in this group is being used. Please remove the "
                                              "camera from all configurations before attempting to delete it"
                                            : ". This camera is being used. Please remove the camera from all configurations "
                                              "before attempting to delete it"),
                                 kCaption, MB_OK);
        return;
    }
    // Reached only when no overlay blocks the deletion; a single camera answered with No stops
    // here.
    if (answer != IDYES && !(group && answer == IDNO)) return;
    SetStatus((group ? "Deleting Camera Group " : "Deleting Camera ") + node.Name);
    std::vector<std::string> batch;
    BuildCameraDeleteSql(*server, node.Id, group, group && answer == IDYES, batch);
    server->SqlQueries(batch);
    SetStatus("");
    if (m_cameras) GetTreeCtrl().SelectAndNotify(m_cameras);
}

// Deletes an overlay only if it's a custom one, then selects the owner under which it was shown.
void CLeftView::DeleteOverlay()
{
    const CServerRef server = GetDocument().GetServer();
    const TREEITEMDATA node = GetDocument().GetSelectedNode();
    if (!server || !server->IsConnected() || node.Kind != KIND_OVERLAY) return;
    HTREEITEM parent = GetDocument().GetSelectedItem() ? GetDocument().GetSelectedItem()->parent() : nullptr;
    const TREEITEMDATA* parentData = Data(parent);
    // The owner is copied while its item is known to exist. An overlay item without a parent gives
    // a default node, whose kind and id are then used for the search at the end.
    const TREEITEMDATA owner = parentData ? *parentData : TREEITEMDATA();
    CHeldLock lock(*server, "Overlays", node.Id);
    if (!lock.Take("Unable to Lock Overlay")) return;
    const CDataTable custom =
        QueryRows(*server, "SELECT Value FROM Overlays WHERE OverlayId = " + std::to_string(node.Id) + " AND Attribute = 'Custom'");
    // Without a Custom row the kind of overlay can't be told, so the deletion ends without a
    // message.
    if (custom.GetRowCount() == 0 || !custom.FindColumn("Value")) return;
    // Only the exact value NO refuses; any other value goes on to the question.
    if (custom.GetString(0, "Value") == "NO") {
        UserPrompts().MessageBox("Only custom overlays can be deleted this way. This is not a custom overlay. Please edit the "
                                 "Display Client to delete the overlay",
                                 "Error Deletign Overlay", MB_OK);
        return;
    }
    if (UserPrompts().MessageBox("Delete Overlay " + node.Name + ". Are You Sure?", kCaption, MB_YESNO) != IDYES || !server)
        return;
    SetStatus("Deleting Overlay " + node.Name);
    std::vector<std::string> batch;
    BuildOverlayDeleteSql(*server, node.Id, batch);
    server->SqlQueries(batch);
    SetStatus("");
    // The question ran events: the display client is found again rather than kept.
    const std::vector<HTREEITEM> clients = FindAll(nullptr, owner.Kind, -1, owner.Id, MatchKindAndId);
    // The owner may have left the tree in the meantime; the selection is then left alone.
    if (!clients.empty()) GetTreeCtrl().SelectAndNotify(clients.front());
}

// Works through the configuration object: load, ask, lock, test the use, delete and save, unlock.
// Unlike the terminal, user and camera deletes it takes the lock only after the user has agreed.
void CLeftView::DeleteTerminalServer()
{
    const CServerRef server = GetDocument().GetServer();
    if (!server) return;
    const TREEITEMDATA node = GetDocument().GetSelectedNode();
    CTerminalServerConfiguration configuration(server);
    configuration.Load();
    if (UserPrompts().MessageBox("Delete Terminal Server " + node.Name + ". Are You Sure?", "Delete Terminal Server",
                                 MB_YESNO | MB_ICONWARNING) != IDYES || !server)
        return;
    // The first attempt doesn't take over a lock. Only when it fails and the user agrees to the
    // takeover does the second call pass true.
    if (!configuration.Lock(node.Id, false)) {
        // Prefers the name from the loaded rows and falls back to the tree's name when the row
        // isn't found.
        const int64_t row = configuration.FindRowById(node.Id);
        if (!AskTakeOverLock(server, LockedObject::TerminalServer, row >= 0 ? configuration.Rows.GetString(row, "Name") : node.Name,
                             MB_ICONWARNING) || !server)
            return;
        configuration.Lock(node.Id, true);
    }
    if (configuration.IsInUse(node.Id)) {
        UserPrompts().MessageBox("This server is used in at least one Terminal Configuration or a Server Group. Remove from all "
                                 "Terminal configurations and Server Groups before attempting to delete.",
                                 kCaption, MB_OK);
        // The message ran events; without a server the method ends before the unlock.
        if (!server) return;
    } else {
        configuration.DeleteRow(node.Id);
        configuration.Save();
    }
    // Reached after a refusal as well as after a save, so the lock isn't kept when the server
    // turned out to be in use.
    configuration.Unlock(node.Id);
}

// The same course as DeleteTerminalServer, except that the configuration is loaded after the
// question and holds just the one group.
void CLeftView::DeleteDisplayClient()
{
    const CServerRef server = GetDocument().GetServer();
    if (!server) return;
    const TREEITEMDATA node = GetDocument().GetSelectedNode();
    if (UserPrompts().MessageBox("Delete Display Client " + node.Name + ". Are You Sure?", "Delete Display Client",
                                 MB_YESNO | MB_ICONWARNING) != IDYES || !server)
        return;
    CTSGroupConfiguration configuration(server);
    configuration.LoadGroup(node.Id);
    if (!configuration.Lock(node.Id, false)) {
        if (!AskTakeOverLock(server, LockedObject::DisplayClient, node.Name) || !server) return;
        configuration.Lock(node.Id, true);
    }
    if (configuration.IsInUse(node.Id)) {
        UserPrompts().MessageBox("This Display Client is used in at least one Terminal or User Configuration. Remove from all "
                                 "Terminal and User configurations before attempting to delete.",
                                 kCaption, MB_OK);
        if (!server) return;
    } else {
        configuration.DeleteGroup(node.Id);
        // The overrides that name this display client are removed only after the save has
        // succeeded, so a failed save leaves them with the group.
        if (configuration.Save())
            server->SqlQueries({DeleteSql("ConfigurationOverride", {{"OverrideObjectType", "TerminalServerGroup"},
                                                                    {"OverrideObjectId", node.Id}})});
    }
    // Both the refusal and the deletion end here with the lock given back.
    configuration.Unlock(node.Id);
}
