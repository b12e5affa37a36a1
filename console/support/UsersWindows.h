#pragma once
// The users feature's windows that other features open; RegisterUsersWindows() fills them.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CServer;
class CUserConfiguration;
class CVMServerPropertyTable;
class IHeldUserWizard;
class QWidget;

// What dialog 741 asks for a new snapshot.
struct CSnapshotRequest
{
    std::string name;
    std::string description;
    bool quiesceFileSystem = false;
    bool includeMemory = true;
};

struct CUsersWindows
{
    // The user wizard on the caller's configuration object, which it saves at Finish; the result
    // is the sheet's. While the sheet runs, *running (when given) points at it.
    std::function<int(QWidget* parent, const std::string& caption, CUserConfiguration& configuration,
                      bool addReplacement, int kind, IHeldUserWizard** running)>
        editUser;
    // The vCenter server record's wizard; true at Finish, when the caller saves the record.
    std::function<bool(QWidget* parent, CVMServerPropertyTable& record, const std::string& caption, int kind)>
        editVCenterServer;
    // Dialog 741 for a machine in that power state; empty when cancelled.
    std::function<std::optional<CSnapshotRequest>(int powerState)> createSnapshot;
    // Dialog 742 on one virtual machine's snapshots.
    std::function<void(CServer& server, int64_t machineId)> manageSnapshots;
};

CUsersWindows& UsersWindows();
