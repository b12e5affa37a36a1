#pragma once
// The VMware manager: a thread that reads the vCenter servers from VMServer, runs one
// CVMWareThread per server, restarts them as the definitions change or they end, drives their
// polls once a second and hands each VMCommands insert to the thread of its server.
#include "DataTable.h"
#include "Thread.h"
#include "platform/HResult.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CDBThread;
class CVMWareThread;
class IVMWareHost;
struct dbchanged_data;

// Messages of the manager's queue.
constexpr UINT WM_VMWARE_TABLE_CHANGED = WM_USER + 1;  // lParam: a dbchanged_data the manager deletes
constexpr UINT WM_VMWARE_LOAD_SERVERS = WM_USER + 2;
constexpr UINT WM_VMWARE_THREAD_NOTIFY = WM_USER + 3;  // wParam 1 started, 2 ended; lParam the thread

class CVMWareMgr : public CThread
{
public:
    explicit CVMWareMgr(IVMWareHost& host);
    ~CVMWareMgr() override;

    // Before the start.
    void SetDatabaseThread(CDBThread* database) { m_database = database; }
    // Any thread: aborts the vCenter calls in flight, then stops the manager and every vCenter
    // thread; returns once they have ended.
    void Shutdown();

    // Any thread.
    int CountRunningThreads();
    HRESULT RequestVirtualObjectData(int64_t serverId, CDataTable& request, CDataTable& result);
    std::shared_ptr<CVMWareThread> FindThread(int64_t serverId);

protected:
    void OnThreadStart() override;
    void OnThreadStop() override;
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct Listed
    {
        std::shared_ptr<CVMWareThread> thread;
        // Started and its end notification not handled yet.
        bool endPending = false;
    };

    void LoadServers();
    void StartServerThread(int64_t row);
    void StartAllServers();
    void StartServer(int64_t serverId);
    void StopServer(int64_t serverId);
    void StopAllThreads();
    void OnTimer();
    void OnTableChanged(const dbchanged_data& change);
    void OnServerChanged(const dbchanged_data& change);
    void OnCommandsChanged(std::unique_ptr<dbchanged_data> change);
    void OnThreadEnded(const CThread* ended);
    // Starts a listed thread object again (manager's thread).
    void RestartListed(const std::shared_ptr<CVMWareThread>& thread);
    std::vector<std::shared_ptr<CVMWareThread>> ListedThreads();

    IVMWareHost& m_host;
    CDBThread* m_database = nullptr;
    CDataTable m_servers;
    std::atomic<bool> m_stopping{false};
    // Changed on the manager's thread only, under the lock; read from other threads under it.
    std::mutex m_listMutex;
    std::vector<Listed> m_threads;
    // Stopped and taken out of the list; deleted when their end notification arrives.
    std::vector<std::shared_ptr<CVMWareThread>> m_retired;
};
