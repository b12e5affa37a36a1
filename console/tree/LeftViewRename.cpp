// Rename of tree objects: label editing on the tree, the checks of each kind's new name and the
// one statement that stores it. The old label comes back unless the rename succeeded.
#include "CameraPropertyTable.h"
#include "ConsoleDocument.h"
#include "LabelEditDelegate.h"
#include "LeftView.h"
#include "NodeConfiguration.h"
#include "OverlayConfig.h"
#include "QtText.h"
#include "Server.h"
#include "StringEx.h"
#include "TSGroupConfiguration.h"
#include "TSGroupData.h"
#include "TerminalServerConfiguration.h"
#include "TerminalServerData.h"
#include "TreeHeldLock.h"
#include "TreeIds.h"
#include "TreeStatements.h"
#include "TreeTables.h"
#include "UserPrompts.h"

#include <QAbstractItemDelegate>
#include <QLineEdit>

#include <algorithm>
#include <cctype>

namespace {

// The set of the terminal and user renames, with the apostrophe that the wizards' name check
// refuses too (a name holding one could no longer be saved by its wizard).
bool HasForbiddenCharacter(const std::string& name)
{
    return name.find_first_of(" \"!@#$%^&*()+'") != std::string::npos;
}

// Strips spaces only, not tabs. For "  ab " the first other character is at 2 and the last at 3,
// so 3 - 2 + 1 = 2 characters are kept. A text of spaces alone gives an empty name, which the
// callers turn down.
std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Matches in any case, "DEFAULT" as well as "Default". The length has to be tested first, because
// std::equal reads as many characters from the literal as the name has. The cast keeps characters
// above 127 from reaching tolower as negative values.
bool IsDefault(const std::string& name)
{
    return name.size() == 7 && std::equal(name.begin(), name.end(), "default",
                                           [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// A false answer makes the rename return 0, which brings the old label back.
bool Store(CServer& server, const std::string& statement)
{
    return server.SqlQueries({statement});
}

}  // namespace

void CLeftView::OnRename()
{
    HTREEITEM item = GetTreeCtrl().currentItem();
    if (GetDocument().GetServer() && item) EditLabel(item);
}

// Returns 1 to refuse the edit and 0 to let it start.
int CLeftView::OnBeginLabelEdit(HTREEITEM item)
{
    const TREEITEMDATA* data = Data(item);
    if (!data || !GetDocument().GetSelectedNode().CanRename) return 1;
    // Saved before the text is replaced below: a terminal's or user's label can show more than the
    // name, and EndLabelEdit needs the full label to put it back.
    m_labelBefore = GetTreeCtrl().GetNodeText(item);
    if (data->Kind == KIND_TERMINAL || data->Kind == KIND_USER) item->setText(0, ToQ(data->Name));
    return 0;
}

void CLeftView::EditLabel(HTREEITEM item)
{
    // A valid index means an editor is already open, so a second edit is refused before
    // OnBeginLabelEdit could overwrite the saved label.
    if (m_labelEdit.isValid() || OnBeginLabelEdit(item) != 0) return;
    CCorviskTreeCtrl& tree = GetTreeCtrl();
    // The persistent index turns invalid if the item is deleted while the editor is open, which
    // EndLabelEdit tests before it touches the item.
    m_labelEdit = QPersistentModelIndex(tree.IndexOf(item));
    m_labelText.reset();
    // The item is editable only while its editor is open; EndLabelEdit takes the flag away again.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    tree.editItem(item, 0);
}

void CLeftView::ConnectLabelEditing()
{
    // The view does not take ownership of a delegate, so the tree is made its parent and deletes
    // it.
    auto* delegate = new CLabelEditDelegate(&GetTreeCtrl());
    GetTreeCtrl().setItemDelegate(delegate);
    // Qt commits the editor's text before closing it, and closes without a commit when the edit is
    // cancelled. An empty m_labelText in EndLabelEdit therefore means cancel, and a committed
    // empty string does not.
    connect(delegate, &QAbstractItemDelegate::commitData, this, [this](QWidget* editor) {
        if (auto* line = qobject_cast<QLineEdit*>(editor)) m_labelText = FromQ(line->text());
    });
    connect(delegate, &QAbstractItemDelegate::closeEditor, this, [this](QWidget*) { EndLabelEdit(); });
}

void CLeftView::EndLabelEdit()
{
    if (!m_labelEdit.isValid()) {
        m_labelEdit = QPersistentModelIndex();
        return;
    }
    // The item is fetched before the index is cleared, and the index is cleared before any message
    // box can run events, so a new edit is not blocked by this one.
    const CItemRef item = GetTreeCtrl().ItemAt(m_labelEdit);
    m_labelEdit = QPersistentModelIndex();
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    const std::optional<std::string> text = std::move(m_labelText);
    // A moved-from optional still counts as holding a value, so it has to be emptied explicitly.
    m_labelText.reset();
    // A refusal's box runs events: another console may delete the node meanwhile.
    if (OnEndLabelEdit(item, text) != 1 && item) GetTreeCtrl().SetNodeText(item, m_labelBefore);
}

// Returns 1 only when the new name was stored; with every other result EndLabelEdit restores the
// old label.
int CLeftView::OnEndLabelEdit(HTREEITEM item, const std::optional<std::string>& text)
{
    const TREEITEMDATA* data = Data(item);
    // A cancelled edit, or the name as it was: nothing to store, the old label back.
    if (!text || !data || *text == data->Name) return 0;
    switch (GetDocument().GetSelectedNode().Kind) {
    case KIND_TERMINAL:
    case KIND_TERMINAL_GROUP: return RenameTerminal(*text);
    case KIND_TERMINAL_SERVER: return RenameTerminalServer(*text);
    case KIND_DISPLAY_CLIENT:
    case KIND_TERMINAL_DISPLAY_CLIENT: return RenameDisplayClient(*text);
    case KIND_USER:
    case KIND_USER_GROUP: return RenameUser(*text);
    case KIND_CAMERA: return RenameCamera(*text);
    case KIND_OVERLAY: return RenameOverlay(*text);
    case KIND_VCENTER: return RenameVCenterObject(*text);
    default: return 0;
    }
}

// The checks that need no server come first, then the lock, then the search for duplicates and the
// update, so the name is checked and stored under the same lock.
int CLeftView::RenameTerminal(const std::string& newName)
{
    const std::string name = Trimmed(newName);
    if (HasForbiddenCharacter(name)) {
        UserPrompts().MessageBox("Cannot have names with spaces, or the characters \"!@#$%^&*()+", kCaption, MB_OK);
        return 0;
    }
    if (IsNameTooLong(name)) {
        UserPrompts().MessageBox(kNameTooLong, kCaption, MB_OK);
        return 0;
    }
    if (name.empty()) return 0;
    if (IsDefault(name)) {
        UserPrompts().MessageBox("Cannot use the name 'Default'", kCaption, MB_OK);
        return 0;
    }
    CServer* server = GetDocument().GetServer();
    if (!server) return 0;
    const int64_t id = GetDocument().GetSelectedNode().Id;
    CHeldLock lock(*server, "Terminals", id);
    if (!lock.Take("Could not lock terminal")) return 0;
    const CTreeNode* node = server->TerminalTree.FindNode(id);
    if (!node) return 0;
    const int64_t parent = node->GetParent() ? node->GetParent()->GetId() : 0;
    // Only siblings count: the query is limited to the same parent, so terminals in different
    // groups may share a name. The terminal's own id is left out, or its present name could
    // collide with itself.
    const CDataTable count = QueryRows(
        *server, "SELECT count(*) AS Count FROM Tree JOIN Terminals ON tree.TerminalId = Terminals.TerminalId and Terminals.Attribute = "
                 "'Name' WHERE ParentId = " + std::to_string(parent) + " AND Terminals.Value = " + SqlQuoteString(name) +
                     " AND Terminals.TerminalId <> " + std::to_string(id));
    if (count.GetRowCount() > 0 && count.GetColumnCount() > 0 && count.GetInt64At(0, 0) > 0) {
        UserPrompts().MessageBox("Duplicate Name", kCaption, MB_OK);
        return 0;
    }
    // A terminal's name is a row of its own, so the update needs both the attribute and the id;
    // with the id alone it would overwrite every attribute of the terminal.
    return Store(*server, UpdateSql("Terminals", {{"Value", name}}, {{"Attribute", "Name"}, {"TerminalId", id}})) ? 1 : 0;
}

int CLeftView::RenameUser(const std::string& newName)
{
    const std::string name = Trimmed(newName);
    if (HasForbiddenCharacter(name)) {
        UserPrompts().MessageBox("Cannot Have Names With Spaces, or the characters \"!@#$%^&*()+", kCaption, MB_OK);
        return 0;
    }
    if (IsNameTooLong(name)) {
        UserPrompts().MessageBox(kNameTooLong, kCaption, MB_OK);
        return 0;
    }
    if (name.empty()) return 0;
    CServer* server = GetDocument().GetServer();
    if (!server) return 0;
    const int64_t id = GetDocument().GetSelectedNode().Id;
    CHeldLock lock(*server, "Users", id);
    if (!lock.Take("Could not lock user")) return 0;
    // Unlike a terminal's, a user's name must be unique among all users, whatever group they are
    // in, so no parent appears here.
    const CDataTable same = QueryRows(*server, "SELECT Value FROM Users WHERE Attribute = 'Name' AND Value = " +
                                                   SqlQuoteString(name) + " AND UserId <> " + std::to_string(id));
    if (same.GetRowCount() > 0) {
        UserPrompts().MessageBox("Duplicate User Name", kCaption, MB_OK);
        return 0;
    }
    return Store(*server, UpdateSql("Users", {{"Value", name}}, {{"Attribute", "Name"}, {"UserId", id}})) ? 1 : 0;
}

int CLeftView::RenameTerminalServer(const std::string& name)
{
    CServer* server = GetDocument().GetServer();
    if (!server) return 0;
    // An empty name would leave a server no list or wizard can show.
    if (name.empty()) {
        UserPrompts().MessageBox("Please enter a terminal server name", kCaption, MB_OK);
        return 0;
    }
    const int64_t id = GetDocument().GetSelectedNode().Id;
    // Loaded for the duplicate check alone and never saved; the single update at the end writes
    // the name and nothing else.
    CTerminalServerConfiguration configuration(server);
    configuration.Load();
    CTerminalServerData data(server);
    data.Attach(&configuration, id);
    // The new name goes into the loaded data first, so that the check judges it and not the stored
    // one.
    if (data.GetRowCount() > 0) data.SetString(0, "Name", name);
    std::string message;
    if (data.CheckDuplicateAddress(message)) {
        UserPrompts().MessageBox(message, kCaption, MB_OK);
        return 0;
    }
    return Store(*server, UpdateSql("TerminalServers", {{"Name", name}}, {{"Id", id}})) ? 1 : 0;
}

int CLeftView::RenameDisplayClient(const std::string& name)
{
    CServer* server = GetDocument().GetServer();
    if (!server) return 0;
    const int64_t id = GetDocument().GetSelectedNode().Id;
    CTSGroupConfiguration configuration(server);
    configuration.LoadGroup(id);
    CTSGroupData data(server);
    data.SetGroupById(&configuration, id);
    data.SetName(name);
    std::string message;
    // Validate returns true for a good name, the opposite of CheckDuplicateAddress and CheckName,
    // which return true for a refusal.
    if (!data.Validate(&message)) {
        UserPrompts().MessageBox(message, kCaption, MB_OK);
        return 0;
    }
    return Store(*server, UpdateSql("TerminalServerGroups", {{"Name", name}}, {{"Id", id}})) ? 1 : 0;
}

int CLeftView::RenameCamera(const std::string& name)
{
    CServer* server = GetDocument().GetServer();
    if (!server) return 0;
    const int64_t id = GetDocument().GetSelectedNode().Id;
    CCameraPropertyTable table(server);
    // The id goes in before Load, which needs it to find the camera, and the new name after it, or
    // the stored name would replace it.
    table.SetNodeId(id);
    const CTreeNode* node = server->CameraTree.FindNode(id);
    table.SetParentId(node && node->GetParent() ? node->GetParent()->GetId() : 0);
    table.Load();
    table.SetValue("Name", name);
    std::string message;
    if (table.CheckName(message)) {
        UserPrompts().MessageBox(message, kCaption, MB_OK);
        return 0;
    }
    return Store(*server, UpdateSql("Cameras", {{"Value", name}}, {{"CameraId", id}, {"Attribute", "Name"}})) ? 1 : 0;
}

int CLeftView::RenameOverlay(const std::string& name)
{
    CServer* server = GetDocument().GetServer();
    HTREEITEM item = GetDocument().GetSelectedItem();
    // The overlay's owner is the item above it, and its overlays are loaded so that the new name
    // can be compared with them. Without that item there is nothing to check against and the
    // rename is refused.
    const TREEITEMDATA* client = item ? Data(item->parent()) : nullptr;
    if (!server || !client) return 0;
    const int64_t id = GetDocument().GetSelectedNode().Id;
    COverlayConfig overlays(server);
    overlays.LoadOwners(client->Id);
    overlays.SetAttribute(id, "Name", name);
    std::string message;
    if (!overlays.IsNameUnique(id, message)) {
        UserPrompts().MessageBox(message, kCaption, MB_OK);
        return 0;
    }
    // Overlay names are stored as attribute rows like those of terminals, so the id alone would
    // not single out the name.
    return Store(*server, UpdateSql("Overlays", {{"Value", name}}, {{"Attribute", "Name"}, {"OverlayId", id}})) ? 1 : 0;
}
