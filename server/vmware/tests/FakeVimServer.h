#pragma once
// A scripted IVimServer for the unit tests of the VMware threads: the test fills a shared script
// (records, results, errors, hangs) and reads back the call log after handing the fake over.
#include "VimPorts.h"
#include "testing/TestTime.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct FakeVimScript
{
    std::mutex mutex;
    std::condition_variable changed;
    // "Connect https://host/sdk user", "GetUpdates", "VirtualMachine.PowerOn vm-10", ...; never a password.
    std::vector<std::string> calls;

    int32_t connectResult = 1;
    std::string sessionText = "fake session";
    int32_t errorCode = VIM_FAULT;
    std::string errorText = "scripted failure";

    std::optional<std::vector<VimInventoryRecord>> inventory = std::vector<VimInventoryRecord>{};
    std::deque<std::vector<VimUpdateRecord>> updates;  // one batch per GetUpdates; none: an empty batch
    std::set<std::string> machines, vapps, snapshots, scheduledTasks;  // ids the lookups find
    std::map<std::string, std::vector<VimSnapshotRecord>> snapshotTrees;  // by machine id
    std::optional<std::vector<VimScheduledTaskRecord>> scheduledTaskRecords;

    std::set<std::string> failing;            // calls that give no task, 0 or a code with errorCode/Text
    std::map<std::string, int32_t> throwing;  // calls that throw CVimError with this code and errorText
    std::set<std::string> hanging;            // calls that block until Abort or past the call limit
    bool aborted = false;
    std::chrono::milliseconds callLimit{0};
    int tasks = 0;

    std::vector<std::string> Calls()
    {
        const std::lock_guard lock(mutex);
        return calls;
    }
    // Waits until a call has begun that starts with the prefix.
    bool WaitForCall(const std::string& prefix)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, WaitBound(std::chrono::seconds(10)), [&] {
            for (const std::string& call : calls)
                if (call.starts_with(prefix)) return true;
            return false;
        });
    }
};

template <typename Read>
auto FakeVimLocked(FakeVimScript& script, Read read)
{
    const std::lock_guard lock(script.mutex);
    return read();
}

class CFakeVimServer : public IVimServer
{
public:
    explicit CFakeVimServer(std::shared_ptr<FakeVimScript> script) : m_script(std::move(script)) {}

    // Logs the call, blocks while it hangs, throws when scripted to; true when it is to fail.
    static bool Enter(FakeVimScript& script, const std::string& name, const std::string& arguments)
    {
        std::unique_lock lock(script.mutex);
        script.calls.push_back(arguments.empty() ? name : name + " " + arguments);
        script.changed.notify_all();
        if (script.hanging.count(name)) {
            const auto start = std::chrono::steady_clock::now();
            while (!script.aborted) {
                if (script.callLimit.count() > 0 && std::chrono::steady_clock::now() - start > script.callLimit)
                    script.aborted = true;
                else
                    script.changed.wait_for(lock, std::chrono::milliseconds(10));
            }
            throw CVimError(VIM_ABORTED, "The vCenter call was aborted");
        }
        if (script.aborted) throw CVimError(VIM_ABORTED, "The vCenter call was aborted");
        const auto thrown = script.throwing.find(name);
        if (thrown != script.throwing.end()) throw CVimError(thrown->second, script.errorText);
        return script.failing.count(name) > 0;
    }
    // A task for a call that is not to fail, else null.
    static VimTaskPtr Task(FakeVimScript& script, const std::string& name, const std::string& arguments)
    {
        if (Enter(script, name, arguments)) return nullptr;
        const std::lock_guard lock(script.mutex);
        return std::make_unique<CTask>("task-" + std::to_string(++script.tasks), name);
    }

    int32_t Connect(const std::string& address, const std::string& user, const std::string&) override
    {
        if (Enter(*m_script, "Connect", address + " " + user)) return 0;
        const std::lock_guard lock(m_script->mutex);
        m_connected = m_script->connectResult > 0;
        return m_script->connectResult;
    }
    void Disconnect() override
    {
        Enter(*m_script, "Disconnect", "");
        m_connected = false;
    }
    int32_t GetLastErrorCode() override { return FakeVimLocked(*m_script, [&] { return m_script->errorCode; }); }
    std::string GetLastErrorText() override { return FakeVimLocked(*m_script, [&] { return m_script->errorText; }); }

    std::unique_ptr<IVimVirtualMachine> GetVirtualMachine(const std::string& id) override;
    std::unique_ptr<IVimVirtualApp> GetVirtualApp(const std::string& id) override;
    std::unique_ptr<IVimSnapshot> GetSnapshot(const std::string& id) override;
    std::unique_ptr<IVimScheduledTask> GetScheduledTask(const std::string& id) override;

    std::optional<std::vector<VimInventoryRecord>> GetInventory() override
    {
        if (Enter(*m_script, "GetInventory", "")) return std::nullopt;
        return FakeVimLocked(*m_script, [&] { return m_script->inventory; });
    }
    std::optional<std::vector<VimUpdateRecord>> GetUpdates() override
    {
        if (Enter(*m_script, "GetUpdates", "")) return std::nullopt;
        const std::lock_guard lock(m_script->mutex);
        if (m_script->updates.empty()) return std::vector<VimUpdateRecord>{};
        std::vector<VimUpdateRecord> batch = std::move(m_script->updates.front());
        m_script->updates.pop_front();
        return batch;
    }
    void StartUpdates(int32_t kind) override { Enter(*m_script, "StartUpdates", std::to_string(kind)); }
    void StopUpdates(int32_t kind) override { Enter(*m_script, "StopUpdates", std::to_string(kind)); }

    VimTaskPtr RenameObject(const std::string& type, const std::string& id, const std::string& name) override
    {
        return Task(*m_script, "RenameObject", type + " " + id + " " + name);
    }
    VimTaskPtr DestroyObject(const std::string& type, const std::string& id) override
    {
        return Task(*m_script, "DestroyObject", type + " " + id);
    }
    std::string CreateDatacenter(const std::string& parentType, const std::string& parentId, const std::string& name) override
    {
        return Enter(*m_script, "CreateDatacenter", parentType + " " + parentId + " " + name) ? "" : "datacenter-" + name;
    }
    std::string CreateFolder(const std::string& parentType, const std::string& parentId, const std::string& name) override
    {
        return Enter(*m_script, "CreateFolder", parentType + " " + parentId + " " + name) ? "" : "group-" + name;
    }

    int32_t IsConnected() override { return Enter(*m_script, "IsConnected", "") || !m_connected ? 0 : 1; }
    std::string GetSessionText() override
    {
        if (Enter(*m_script, "GetSessionText", "") || !m_connected) return "";
        return FakeVimLocked(*m_script, [&] { return m_script->sessionText; });
    }
    std::optional<std::vector<VimScheduledTaskRecord>> GetScheduledTasks(const std::string& objectType,
                                                                         const std::string& objectId) override
    {
        if (Enter(*m_script, "GetScheduledTasks", objectType + " " + objectId)) return std::nullopt;
        return FakeVimLocked(*m_script, [&] { return m_script->scheduledTaskRecords; });
    }

    void SubscribeUpdateAvailable(UpdateAvailableHandler handler) override { m_updateAvailable = std::move(handler); }
    void Abort() override
    {
        const std::lock_guard lock(m_script->mutex);
        m_script->aborted = true;
        m_script->changed.notify_all();
    }
    void AbortCallsLongerThan(std::chrono::milliseconds limit) override
    {
        const std::lock_guard lock(m_script->mutex);
        if (m_script->callLimit.count() == 0 || limit < m_script->callLimit) m_script->callLimit = limit;
        m_script->changed.notify_all();
    }

private:
    class CTask : public IVimTask
    {
    public:
        CTask(std::string id, std::string type) : m_id(std::move(id)), m_type(std::move(type)) {}
        std::string GetId() override { return m_id; }
        std::string GetType() override { return m_type; }

    private:
        std::string m_id, m_type;
    };

    std::shared_ptr<FakeVimScript> m_script;
    bool m_connected = false;
    UpdateAvailableHandler m_updateAvailable;
};

// The objects log their calls as "<Type>.<Call> <id> <arguments>".
class CFakeVimVirtualMachine : public IVimVirtualMachine
{
public:
    CFakeVimVirtualMachine(std::shared_ptr<FakeVimScript> script, std::string id) : m_script(std::move(script)), m_id(std::move(id)) {}
    std::string GetErrorText() override
    {
        const std::lock_guard lock(m_script->mutex);
        return m_script->errorText;
    }
    VimTaskPtr PowerOn() override { return Task("PowerOn", ""); }
    VimTaskPtr PowerOff() override { return Task("PowerOff", ""); }
    VimTaskPtr Suspend() override { return Task("Suspend", ""); }
    VimTaskPtr Reset() override { return Task("Reset", ""); }
    VimTaskPtr DeleteAllSnapshots() override { return Task("DeleteAllSnapshots", ""); }
    VimTaskPtr CreateSnapshot(const std::string& name, const std::string& description, bool memory, bool quiesce) override
    {
        return Task("CreateSnapshot", name + " " + description + " " + std::to_string(memory) + " " + std::to_string(quiesce));
    }
    VimTaskPtr RevertToCurrentSnapshot(const std::string& host, bool suppressPowerOn) override
    {
        return Task("RevertToCurrentSnapshot", host + " " + std::to_string(suppressPowerOn));
    }
    std::optional<std::vector<VimSnapshotRecord>> GetSnapshots() override
    {
        if (CFakeVimServer::Enter(*m_script, "VirtualMachine.GetSnapshots", m_id)) return std::nullopt;
        const std::lock_guard lock(m_script->mutex);
        const auto tree = m_script->snapshotTrees.find(m_id);
        if (tree == m_script->snapshotTrees.end()) return std::nullopt;
        return tree->second;
    }
    int32_t Unregister() override
    {
        if (!CFakeVimServer::Enter(*m_script, "VirtualMachine.Unregister", m_id)) return 0;
        const std::lock_guard lock(m_script->mutex);
        return m_script->errorCode;
    }

private:
    VimTaskPtr Task(const std::string& call, const std::string& arguments)
    {
        return CFakeVimServer::Task(*m_script, "VirtualMachine." + call, arguments.empty() ? m_id : m_id + " " + arguments);
    }
    std::shared_ptr<FakeVimScript> m_script;
    std::string m_id;
};

class CFakeVimVirtualApp : public IVimVirtualApp
{
public:
    CFakeVimVirtualApp(std::shared_ptr<FakeVimScript> script, std::string id) : m_script(std::move(script)), m_id(std::move(id)) {}
    std::string GetErrorText() override
    {
        const std::lock_guard lock(m_script->mutex);
        return m_script->errorText;
    }
    VimTaskPtr PowerOn() override { return CFakeVimServer::Task(*m_script, "VirtualApp.PowerOn", m_id); }
    VimTaskPtr PowerOff(bool force) override
    {
        return CFakeVimServer::Task(*m_script, "VirtualApp.PowerOff", m_id + " " + std::to_string(force));
    }
    VimTaskPtr Suspend() override { return CFakeVimServer::Task(*m_script, "VirtualApp.Suspend", m_id); }
    VimTaskPtr Unregister() override { return CFakeVimServer::Task(*m_script, "VirtualApp.Unregister", m_id); }

private:
    std::shared_ptr<FakeVimScript> m_script;
    std::string m_id;
};

class CFakeVimSnapshot : public IVimSnapshot
{
public:
    CFakeVimSnapshot(std::shared_ptr<FakeVimScript> script, std::string id) : m_script(std::move(script)), m_id(std::move(id)) {}
    int32_t Rename(const std::string& name, const std::string& description) override
    {
        if (!CFakeVimServer::Enter(*m_script, "VirtualMachineSnapshot.Rename", m_id + " " + name + " " + description)) return 0;
        const std::lock_guard lock(m_script->mutex);
        return static_cast<int32_t>(static_cast<uint32_t>(m_script->errorCode) | 0x80000000u);
    }
    VimTaskPtr Remove(bool removeChildren) override
    {
        return CFakeVimServer::Task(*m_script, "VirtualMachineSnapshot.Remove", m_id + " " + std::to_string(removeChildren));
    }
    VimTaskPtr Revert(const std::string& host, bool suppressPowerOn) override
    {
        return CFakeVimServer::Task(*m_script, "VirtualMachineSnapshot.Revert",
                                    m_id + " " + host + " " + std::to_string(suppressPowerOn));
    }

private:
    std::shared_ptr<FakeVimScript> m_script;
    std::string m_id;
};

class CFakeVimScheduledTask : public IVimScheduledTask
{
public:
    CFakeVimScheduledTask(std::shared_ptr<FakeVimScript> script, std::string id) : m_script(std::move(script)), m_id(std::move(id)) {}
    void Remove() override { Call("ScheduledTask.Remove"); }
    void Run() override { Call("ScheduledTask.Run"); }

private:
    void Call(const std::string& name)
    {
        if (!CFakeVimServer::Enter(*m_script, name, m_id)) return;
        const std::lock_guard lock(m_script->mutex);
        throw CVimError(m_script->errorCode, m_script->errorText);
    }
    std::shared_ptr<FakeVimScript> m_script;
    std::string m_id;
};

// Lookups find the ids listed in the script; others give null.
template <typename Object>
std::unique_ptr<Object> FakeVimLookup(const std::shared_ptr<FakeVimScript>& script, const std::string& call,
                                      const std::set<std::string> FakeVimScript::*ids, const std::string& id)
{
    if (CFakeVimServer::Enter(*script, call, id)) return nullptr;
    const std::lock_guard lock(script->mutex);
    if (!((*script).*ids).count(id)) return nullptr;
    return std::make_unique<Object>(script, id);
}

inline std::unique_ptr<IVimVirtualMachine> CFakeVimServer::GetVirtualMachine(const std::string& id)
{
    return FakeVimLookup<CFakeVimVirtualMachine>(m_script, "GetVirtualMachine", &FakeVimScript::machines, id);
}
inline std::unique_ptr<IVimVirtualApp> CFakeVimServer::GetVirtualApp(const std::string& id)
{
    return FakeVimLookup<CFakeVimVirtualApp>(m_script, "GetVirtualApp", &FakeVimScript::vapps, id);
}
inline std::unique_ptr<IVimSnapshot> CFakeVimServer::GetSnapshot(const std::string& id)
{
    return FakeVimLookup<CFakeVimSnapshot>(m_script, "GetSnapshot", &FakeVimScript::snapshots, id);
}
inline std::unique_ptr<IVimScheduledTask> CFakeVimServer::GetScheduledTask(const std::string& id)
{
    return FakeVimLookup<CFakeVimScheduledTask>(m_script, "GetScheduledTask", &FakeVimScript::scheduledTasks, id);
}
