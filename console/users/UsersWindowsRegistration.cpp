/*
 * Connects the wizards and dialogs to the function slots of UsersWindows(), so a caller can open
 * them without knowing their classes. The functions build the window on the stack, run it modally
 * and hand back its outcome, if it has one. RegisterUsersWindows has to run before a slot filled
 * here is used.
 */
#include "UsersWindowsRegistration.h"

#include "UserPrompts.h"
#include "UserPropWizard.h"
#include "UsersWindows.h"
#include "VMCreateSnapshot.h"
#include "VMServerPropWizard.h"
#include "VMSnapshotManager.h"

namespace {

int EditUser(QWidget* parent, const std::string& caption, CUserConfiguration& configuration, bool addReplacement,
             int kind, IHeldUserWizard** running)
{
    CUserPropWizard wizard(caption, parent, addReplacement, kind);
    wizard.m_pConfig = &configuration;
    // The pointer is valid only while DoModal runs, because the wizard is destroyed when this
    // function returns.
    if (running) *running = &wizard;
    return wizard.DoModal();
}

bool EditVCenterServer(QWidget* parent, CVMServerPropertyTable& record, const std::string& caption, int kind)
{
    CVMServerPropWizard wizard(record, caption, parent, kind);
    return wizard.DoModal() == ID_WIZFINISH;
}

std::optional<CSnapshotRequest> CreateSnapshot(int powerState)
{
    CVMCreateSnapshot dialog;
    dialog.PowerState = powerState;
    // Leaving without OK gives nullopt, which keeps a cancelled dialog apart from a request with
    // an empty name.
    if (dialog.DoModal() != IDOK) return std::nullopt;
    return CSnapshotRequest{dialog.Name, dialog.Description, dialog.QuiesceFileSystem, dialog.IncludeMemory};
}

void ManageSnapshots(CServer& server, int64_t machineId)
{
    CVMSnapshotManager manager;
    manager.Server = &server;
    manager.MachineId = machineId;
    manager.DoModal();
}

}  // namespace

void RegisterUsersWindows()
{
    CUsersWindows& windows = UsersWindows();
    windows.editUser = EditUser;
    windows.editVCenterServer = EditVCenterServer;
    windows.createSnapshot = CreateSnapshot;
    windows.manageSnapshots = ManageSnapshots;
}
