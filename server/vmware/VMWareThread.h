#pragma once
// One vCenter server: its own thread owns the server's vCenter client, logs in and keeps the
// session alive, reports the connection state in VMServerStatus, carries out the VMCommands rows
// the manager posts to it and keeps the caches that the inventory readers use.
#include "DataTable.h"
#include "TableIdArray.h"
#include "TableRowArray.h"
#include "Thread.h"
#include "VMWareComSink.h"
#include "VimPorts.h"
#include "platform/HResult.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

class CDBThread;
class IVMWareHost;
struct VMWareDataRequest;
struct dbchanged_data;

// Messages of a vCenter thread's queue.
constexpr UINT WM_VMWARE_RUN_COMMAND = WM_USER + 2;        // lParam: a VMCommands dbchanged_data it deletes
constexpr UINT WM_VMWARE_DATA_REQUEST = WM_USER + 3;       // a console's data request is queued
constexpr UINT WM_VMWARE_REFRESH_INVENTORY = WM_USER + 4;  // after each login
constexpr UINT WM_VMWARE_START_UPDATES = WM_USER + 5;      // after each login

// Connection states written to VMServerStatus.
enum : int
{
    VMWARE_DISCONNECTED = 0,
    VMWARE_CONNECTING = 1,
    VMWARE_CONNECTED = 2,
};

// The right every command needs, and the answer without it.
constexpr int64_t kRightVMWareOperations = 0x40000000;
constexpr int32_t kVMCommandAccessDenied = static_cast<int32_t>(0x80000005);

// Answers of a data request besides 0.
constexpr HRESULT kVMDataNoSession = static_cast<HRESULT>(0x80000001);
constexpr HRESULT kVMDataUnknownMachine = static_cast<HRESULT>(0x800007d0);

// Deletes the change records of `message` still queued when a thread ends.
void FreePendingChangeRecords(CMessageQueue& queue, UINT message);

class CVMWareThread : public CThread
{
public:
    // Writes state 0 with an empty message.
    CVMWareThread(CDBThread& database, IVMWareHost& host, int64_t serverId, std::string address, std::string user,
                  std::string password);
    ~CVMWareThread() override;

    int64_t GetServerId() const { return m_serverId; }
    const std::string& GetAddress() const { return m_address; }
    int GetState() const { return m_state; }

    // Another thread: asks the thread to end and returns once it has ended (see BeginStop).
    void StopWithin(int graceMs);
    // Another thread: the thread is to end; returns at once. A login is aborted at once (its session
    // would be closed again anyway); any other vCenter call that runs longer than graceMs, which only
    // a vCenter that stopped answering takes, is aborted with every call after it. A slow vCenter
    // still gets each call of the stop, the logout among them.
    void BeginStop(int graceMs);
    // Starts the thread object again after it ended.
    void Restart();

    // 0 or 2.
    int Connect();
    void Disconnect();
    void SetStatus(int state, const std::string& message);
    // True while the client reports a live session; a lost session is disconnected.
    bool IsConnected();
    // Disconnects when the client lost a call with its connection; the next login reads the state.
    void DropLostSession();
    void Poll();
    // This server's rows of VMObject, VMObjectTree and VMObjectIdMap.
    void DeleteInventory();
    // Another thread: a console's data request, answered by this thread within 10 s (0,
    // kVMDataNoSession, kVMDataUnknownMachine), else the wait's code with bit 31 set and the
    // result left as it came.
    HRESULT RequestVirtualObjectData(const CDataTable& request, CDataTable& result);

    // The inventory after a login, and every tick's batch of updates.
    void RefreshInventory();
    void ApplyUpdates();

    // The caches of the update readers.
    void ResetCaches();
    CDataTable& LoadObjectIdMap();
    CDataTable& LoadObjects();
    CDataTable& LoadRecentJobs();
    CDataTable& LoadObjectTree();
    void SelectObjectRows(int64_t objectId);
    void SelectJobRows(const std::string& jobId);
    const CTableRowArray& SelectedObjectRows() const { return m_objectRows; }
    const CTableRowArray& SelectedJobRows() const { return m_jobRows; }

protected:
    void OnThreadStart() override;
    void OnThreadStop() override;
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    using Clock = std::chrono::steady_clock;

    // What a command leaves for its answer.
    struct CommandOutcome
    {
        int32_t returnCode = 0;
        std::string answer;
        VimTaskPtr task;
    };

    void RunCommand(const dbchanged_data& record);
    void RunVirtualMachineCommand(const std::string& objectId, const std::string& command, const CDataTable& params,
                                  CommandOutcome& outcome);
    void RunVirtualAppCommand(const std::string& objectId, const std::string& command, const CDataTable& params,
                              CommandOutcome& outcome);
    void RunSnapshotCommand(const std::string& objectId, const std::string& command, const CDataTable& params,
                            CommandOutcome& outcome);
    void RunScheduledTaskCommand(const std::string& objectId, const std::string& command);
    // No task was started: the client's code with bit 31 set, and the text.
    void TakeFailure(CommandOutcome& outcome, const std::string& text);
    void AnswerCommand(int64_t rowId, const CommandOutcome& outcome);

    void StartUpdates();

    void ApplyInventoryUpdate(const VimUpdateRecord& update);
    void ApplyPropertyUpdate(const VimUpdateRecord& update);
    void ApplyTaskUpdate(const VimUpdateRecord& update);
    // The object's id in the map, added (and inserted) when missing; -1 when the insert failed.
    int64_t FindOrAddObjectId(CDataTable& idMap, const std::string& objectId, const std::string& objectType);
    // The object's row of the property among its selected rows, added when missing; the value set
    // when it differs.
    int64_t SetObjectProperty(CDataTable& objects, int64_t id, const std::string& property, const std::string& value);
    int64_t SetJobProperty(CDataTable& jobs, const std::string& jobId, const std::string& property,
                           const std::string& value);
    // The cache as loaded in this batch, loaded when it was not.
    CDataTable& IdMapCache() { return m_objectIdMap ? *m_objectIdMap : LoadObjectIdMap(); }
    CDataTable& ObjectCache() { return m_objects ? *m_objects : LoadObjects(); }
    CDataTable& JobCache() { return m_recentJobs ? *m_recentJobs : LoadRecentJobs(); }
    CDataTable& TreeCache() { return m_objectTree ? *m_objectTree : LoadObjectTree(); }
    // Removes the marked rows of each loaded cache and saves it: jobs, objects, tree.
    void SaveCaches();

    void AnswerDataRequests();
    // What is still queued when the thread ends is answered as without a session.
    void DropDataRequests();
    HRESULT HandleDataRequest(const CDataTable& request, CDataTable& result);
    HRESULT GetSnapshotTree(const std::string& machineId, CDataTable& result);
    HRESULT GetScheduledTaskInfo(const std::string& objectType, const std::string& objectId, CDataTable& result);
    // The client, replaced and released under the lock that BeginStop takes.
    void ReplaceClient(std::unique_ptr<IVimServer> client);
    bool StopWanted() { return m_stopWanted || IsStopRequested(); }
    static bool Elapsed(Clock::time_point since, std::chrono::milliseconds span);

    CDBThread& m_database;
    IVMWareHost& m_host;
    const int64_t m_serverId;
    const std::string m_address;
    const std::string m_user;
    const std::string m_password;

    std::atomic<int> m_state{VMWARE_DISCONNECTED};
    VMWareComSink m_sink;
    Clock::time_point m_lastAttempt;
    Clock::time_point m_lastCheck;
    bool m_handling = false;  // a message handler runs (this thread only)

    std::mutex m_clientMutex;
    std::unique_ptr<IVimServer> m_client;
    std::atomic<bool> m_stopWanted{false};
    bool m_inLogin = false;  // under m_clientMutex

    std::unique_ptr<CDataTable> m_objectIdMap;
    std::unique_ptr<CDataTable> m_objects;
    std::unique_ptr<CDataTable> m_recentJobs;
    std::unique_ptr<CDataTable> m_objectTree;
    CTableRowArray m_objectRows;
    CTableRowArray m_jobRows;
    CTableRowArray m_removedObjects;
    CTableRowArray m_removedJobs;
    CTableRowArray m_removedTree;
    CTableIdArray m_ids;
    int64_t m_lastObjectId = -1;
    std::string m_lastJobId;

    std::mutex m_requestMutex;
    std::deque<std::shared_ptr<VMWareDataRequest>> m_requests;  // under m_requestMutex
};
