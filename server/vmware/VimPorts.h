#pragma once
// The vCenter client as the VMware threads see it. One server object per vCenter thread, called from
// that thread only, except Abort. Texts are UTF-8; a missing array is std::nullopt; a missing object or
// task is null, with the failure in GetLastErrorCode and GetLastErrorText.
#include "VimError.h"
#include "VimRecords.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class IVimTask
{
public:
    virtual ~IVimTask() = default;
    virtual std::string GetId() = 0;    // the task's reference value
    virtual std::string GetType() = 0;  // the task's description id
};
using VimTaskPtr = std::unique_ptr<IVimTask>;

class IVimVirtualMachine
{
public:
    virtual ~IVimVirtualMachine() = default;
    virtual std::string GetErrorText() = 0;
    virtual VimTaskPtr PowerOn() = 0;
    virtual VimTaskPtr PowerOff() = 0;
    virtual VimTaskPtr Suspend() = 0;
    virtual VimTaskPtr Reset() = 0;
    virtual VimTaskPtr DeleteAllSnapshots() = 0;
    virtual VimTaskPtr CreateSnapshot(const std::string& name, const std::string& description, bool memory,
                                      bool quiesce) = 0;
    virtual VimTaskPtr RevertToCurrentSnapshot(const std::string& host, bool suppressPowerOn) = 0;
    // The snapshot tree in pre-order; std::nullopt when the machine has none. Throws CVimError.
    virtual std::optional<std::vector<VimSnapshotRecord>> GetSnapshots() = 0;
    // 0 when done.
    virtual int32_t Unregister() = 0;
};

class IVimVirtualApp
{
public:
    virtual ~IVimVirtualApp() = default;
    virtual std::string GetErrorText() = 0;
    virtual VimTaskPtr PowerOn() = 0;
    virtual VimTaskPtr PowerOff(bool force) = 0;
    virtual VimTaskPtr Suspend() = 0;
    virtual VimTaskPtr Unregister() = 0;
};

class IVimSnapshot
{
public:
    virtual ~IVimSnapshot() = default;
    // 0 when done, else a failure result: the error code with bit 31 set.
    virtual int32_t Rename(const std::string& name, const std::string& description) = 0;
    virtual VimTaskPtr Remove(bool removeChildren) = 0;
    virtual VimTaskPtr Revert(const std::string& host, bool suppressPowerOn) = 0;
};

class IVimScheduledTask
{
public:
    virtual ~IVimScheduledTask() = default;
    // Throw CVimError when vCenter refuses.
    virtual void Remove() = 0;
    virtual void Run() = 0;
};

class IVimServer
{
public:
    using UpdateAvailableHandler = std::function<void(int32_t count)>;

    virtual ~IVimServer() = default;
    // address: "https://" host [":" port] "/sdk"; returns more than 0 when logged in.
    virtual int32_t Connect(const std::string& address, const std::string& user, const std::string& password) = 0;
    virtual void Disconnect() = 0;
    virtual int32_t GetLastErrorCode() = 0;
    virtual std::string GetLastErrorText() = 0;

    virtual std::unique_ptr<IVimVirtualMachine> GetVirtualMachine(const std::string& id) = 0;
    virtual std::unique_ptr<IVimVirtualApp> GetVirtualApp(const std::string& id) = 0;
    virtual std::unique_ptr<IVimSnapshot> GetSnapshot(const std::string& id) = 0;
    virtual std::unique_ptr<IVimScheduledTask> GetScheduledTask(const std::string& id) = 0;

    // Every object under the root folder once; throws CVimError.
    virtual std::optional<std::vector<VimInventoryRecord>> GetInventory() = 0;
    // What changed since the last call for the kinds started; throws CVimError.
    virtual std::optional<std::vector<VimUpdateRecord>> GetUpdates() = 0;
    virtual void StartUpdates(int32_t kind) = 0;
    virtual void StopUpdates(int32_t kind) = 0;

    virtual VimTaskPtr RenameObject(const std::string& type, const std::string& id, const std::string& name) = 0;
    virtual VimTaskPtr DestroyObject(const std::string& type, const std::string& id) = 0;
    // The new object's id, empty on failure.
    virtual std::string CreateDatacenter(const std::string& parentType, const std::string& parentId,
                                         const std::string& name) = 0;
    virtual std::string CreateFolder(const std::string& parentType, const std::string& parentId,
                                     const std::string& name) = 0;

    virtual int32_t IsConnected() = 0;
    // Empty when the session is gone.
    virtual std::string GetSessionText() = 0;
    // The scheduled tasks of one object (all of them for an empty id); throws CVimError.
    virtual std::optional<std::vector<VimScheduledTaskRecord>> GetScheduledTasks(const std::string& objectType,
                                                                                 const std::string& objectId) = 0;

    // Called from GetUpdates with the number of records a batch brought.
    virtual void SubscribeUpdateAvailable(UpdateAvailableHandler handler) = 0;
    // Any thread: ends the running call within about a second; every later call fails at once.
    virtual void Abort() = 0;
    // Any thread: from now on a call that runs longer than `limit` ends as Abort ends it, and every
    // later call fails at once; a longer limit asked for later does not lengthen it.
    virtual void AbortCallsLongerThan(std::chrono::milliseconds limit) = 0;
};

// Null only when no client can be made.
std::unique_ptr<IVimServer> CreateVimServer();
