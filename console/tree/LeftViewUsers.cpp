// Modify and Add of users and user groups, and the wizard for a user an unknown card badged.
#include "ConsoleDocument.h"
#include "LeftView.h"
#include "Server.h"
#include "ServerInterface.h"
#include "TreeHeldLock.h"
#include "TreeIds.h"
#include "UserConfiguration.h"
#include "UserGroupConfiguration.h"
#include "UserPrompts.h"
#include "UsersWindows.h"
#include "WaitCursor.h"

#include <memory>

namespace {

// The creation state while a card's wizard runs; cleared on every way out, an exception included.
class CHeldCreation
{
public:
    explicit CHeldCreation(CLeftView& view) : m_view(view) { m_view.CreateWizardOpen = true; }
    ~CHeldCreation()
    {
        m_view.UserWizard = nullptr;
        m_view.CreateWizardOpen = false;
    }
    CHeldCreation(const CHeldCreation&) = delete;
    CHeldCreation& operator=(const CHeldCreation&) = delete;

private:
    CLeftView& m_view;
};

}  // namespace

void CLeftView::ModifyUser(const TREEITEMDATA& node)
{
    const CServerRef server = GetDocument().GetServer();
    HTREEITEM item = FindUserInFolder(node.Id);
    if (!server || !item) return;
    const TREEITEMDATA* parent = Data(item->parent());
    const int64_t parentId = parent ? parent->Id : 0;
    CHeldLock lock(*server, "Users", node.Id);
    if (!lock.Take("Unable to Lock User\n")) return;
    int result = 0;
    {
        std::unique_ptr<CUserConfiguration> configuration;
        if (node.Kind == KIND_USER_GROUP)
            configuration = std::make_unique<CUserGroupConfiguration>(server, node, parentId);
        else
            configuration = std::make_unique<CUserConfiguration>(server, node, parentId);
        if (node.Kind == KIND_USER && node.Name == "Default") configuration->DefaultNode = true;
        Busy = true;
        result = UsersWindows().editUser(this, "User Properties", *configuration, false, int(node.Kind), nullptr);
    }
    EndModify(lock, !server, result);
}

void CLeftView::AddUser(int64_t parentId, int kind)
{
    const CWaitCursor wait;
    CServer* server = GetDocument().GetServer();
    if (!server) return;
    std::unique_ptr<CUserConfiguration> configuration;
    if (kind == int(KIND_USER))
        configuration = std::make_unique<CUserConfiguration>(server, parentId, kind);
    else
        configuration = std::make_unique<CUserGroupConfiguration>(server, parentId);
    // The summaries count at once what the wizard made, not at their next timed refresh.
    if (UsersWindows().editUser(this, kind == int(KIND_USER) ? "New User" : "New User Group", *configuration, false, kind,
                                nullptr) != IDCANCEL)
        GetDocument().UpdateAllViews();
}

void CLeftView::CreateUserForCardNumber(const std::string& serverName, const std::string& card)
{
    const CServerRef server = GetServers().FindServer(serverName);
    if (!server) return;
    // A refusal's box runs events: the server may be removed meanwhile.
    if (!server->HasPermission(server->Version < 10 ? "Create" : "Create Users") || !server) return;
    const CHeldCreation creation(*this);
    const CWaitCursor wait;
    // Every server's users start at its root, whatever the tree shows meanwhile.
    CUserConfiguration configuration(server, kRootFolderId, int(KIND_USER));
    configuration.SetValue("CardNumber", card, false);
    if (UsersWindows().editUser(this, "New User", configuration, true, int(KIND_USER), &UserWizard) != IDCANCEL)
        GetDocument().UpdateAllViews();
}
