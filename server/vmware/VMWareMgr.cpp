#include "VMWareMgr.h"

#include "BlowFish.h"
#include "DBChangedData.h"
#include "LogFile.h"
#include "ServerParts.h"
#include "VMWareHost.h"
#include "VMWareQuery.h"
#include "VMWareThread.h"

#include <algorithm>
#include <cctype>
#include <exception>

namespace {

constexpr UINT_PTR kTickTimer = 1;
constexpr unsigned kTickMs = 1000;
// How long a call of a stopping vCenter thread (its logout, say) may take before it is aborted,
// and with it every later call of the thread; shorter at the service's stop.
constexpr int kStopGraceMs = 5000;
constexpr int kShutdownGraceMs = 2000;
constexpr int kExitWaitMs = 10000;

// The clear password of a VMServer row; text that is not hexadecimal gives the empty password.
std::string DecryptPassword(const std::string& hex)
{
    if (!std::all_of(hex.begin(), hex.end(), [](unsigned char c) { return std::isxdigit(c) != 0; })) return {};
    return ConstructDefaultKeyBlowFish()->DecryptFromHex(hex);
}

std::string ChangeText(const dbchanged_data& change, size_t index)
{
    return index < change.data.size() ? change.data[index].GetString() : std::string();
}

int64_t ChangeId(const dbchanged_data& change)
{
    return change.data.empty() ? 0 : change.data[0].GetInt64();
}

}  // namespace

CVMWareMgr::CVMWareMgr(IVMWareHost& host) : m_host(host) {}

CVMWareMgr::~CVMWareMgr() { Shutdown(); }

void CVMWareMgr::Shutdown()
{
    m_stopping = true;
    const std::vector<std::shared_ptr<CVMWareThread>> threads = ListedThreads();
    // All of them log out side by side; the manager's own stop then waits for each.
    for (const auto& thread : threads) thread->BeginStop(kShutdownGraceMs);
    Stop(0);
}

void CVMWareMgr::OnThreadStart()
{
    m_stopping = false;
    const auto window = GetWindow();
    m_host.RegisterChanges(window, WM_VMWARE_TABLE_CHANGED, "VMServer");
    m_host.RegisterChanges(window, WM_VMWARE_TABLE_CHANGED, "VMCommands");
    window->SetTimer(kTickTimer, kTickMs);
    PostMessage(WM_VMWARE_LOAD_SERVERS, 0, 0);
}

void CVMWareMgr::OnThreadStop()
{
    m_stopping = true;
    StopAllThreads();
    const auto window = GetWindow();
    m_host.UnregisterChanges(window.get());
    window->KillTimer(kTickTimer);
    FreePendingChangeRecords(*window, WM_VMWARE_TABLE_CHANGED);
}

LRESULT CVMWareMgr::WndProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        switch (message) {
        case WM_TIMER:
            if (wParam == kTickTimer) OnTimer();
            break;
        case WM_VMWARE_TABLE_CHANGED: {
            std::unique_ptr<dbchanged_data> change(reinterpret_cast<dbchanged_data*>(lParam));
            if (change->table == "VMCommands")
                OnCommandsChanged(std::move(change));
            else
                OnTableChanged(*change);
            break;
        }
        case WM_VMWARE_LOAD_SERVERS:
            LoadServers();
            StartAllServers();
            break;
        case WM_VMWARE_THREAD_NOTIFY:
            if (wParam == THREAD_NOTIFY_ENDED) OnThreadEnded(reinterpret_cast<const CThread*>(lParam));
            break;
        default: break;
        }
    } catch (const std::exception& error) {
        GetLogFile().Log(LOG_THREADS, "VMware manager: message %u failed: %s\n", message, error.what());
    }
    return 0;
}

void CVMWareMgr::LoadServers()
{
    CDataTable rows;
    RunVMWareQuery(*m_database, "SELECT ServerId, Attribute, Value FROM VMServer", {}, &rows);
    m_servers.Clear();
    rows.PivotQualified(m_servers, "ServerId", "Attribute", nullptr);
}

void CVMWareMgr::StartServerThread(int64_t row)
{
    const std::string user = m_servers.GetString(row, "Username.Value");
    const std::string password = m_servers.GetString(row, "Password.Value");
    const std::string ipAddress = m_servers.GetString(row, "IPAddress.Value");
    const std::string subType = m_servers.GetString(row, "SubType.Value");
    const std::string type = m_servers.GetString(row, "Type.Value");
    const std::string name = m_servers.GetString(row, "Name.Value");
    const int64_t serverId = m_servers.GetInt64(row, "ServerId");
    if (type != "VMWare" || subType == "Group") return;

    // One thread per server: a server whose rows were all read at the manager's start may still
    // report the insert of its address.
    if (FindThread(serverId)) return;
    const std::string address = "https://" + (m_host.HasNameServer() ? name : ipAddress) + "/sdk";
    GetLogFile().Log(LOG_THREADS, "Starting vmware thread '%s'\n", address.c_str());
    auto thread = std::make_shared<CVMWareThread>(*m_database, m_host, serverId, address, user,
                                                  DecryptPassword(password));
    thread->SetNotifyWindow(GetWindow(), WM_VMWARE_THREAD_NOTIFY);
    {
        const std::lock_guard lock(m_listMutex);
        m_threads.push_back({thread, true});
    }
    thread->Start(true);
}

void CVMWareMgr::StartAllServers()
{
    for (int64_t row = 0; row < m_servers.GetRowCount(); ++row)
        if (m_servers.GetString(row, "Type.Value") == "VMWare") StartServerThread(row);
}

void CVMWareMgr::StartServer(int64_t serverId)
{
    const int64_t row = m_servers.FindRowInt64("ServerId", serverId);
    if (row >= 0) StartServerThread(row);
}

void CVMWareMgr::StopServer(int64_t serverId)
{
    Listed stopped;
    {
        const std::lock_guard lock(m_listMutex);
        const auto it = std::find_if(m_threads.begin(), m_threads.end(),
                                     [&](const Listed& listed) { return listed.thread->GetServerId() == serverId; });
        if (it == m_threads.end()) return;
        stopped = *it;
        m_threads.erase(it);
    }
    GetLogFile().Log(LOG_THREADS, "Stopping vmware thread %lld\n", static_cast<long long>(serverId));
    stopped.thread->StopWithin(kStopGraceMs);
    // Its end notification deletes it; without one to come it goes now.
    if (stopped.endPending) m_retired.push_back(stopped.thread);
}

void CVMWareMgr::StopAllThreads()
{
    for (const auto& thread : ListedThreads()) {
        thread->StopWithin(kStopGraceMs);
        thread->WaitForExit(kExitWaitMs);
    }
    std::vector<Listed> ended;
    {
        const std::lock_guard lock(m_listMutex);
        ended.swap(m_threads);
    }
    m_retired.clear();
}

void CVMWareMgr::OnTimer()
{
    for (size_t at = 0;; ++at) {
        Listed listed;
        {
            const std::lock_guard lock(m_listMutex);
            if (at >= m_threads.size()) return;
            listed = m_threads[at];
        }
        if (m_stopping) return;
        // Posted, not sent: a thread stuck in its login must hold up neither the other threads' polls
        // nor the changes and stops queued for the manager.
        if (listed.thread->IsRunning())
            listed.thread->PostMessage(WM_TIMER, kTickTimer, 0);
        else if (!listed.endPending && m_servers.FindRowInt64("ServerId", listed.thread->GetServerId()) >= 0)
            RestartListed(listed.thread);
    }
}

void CVMWareMgr::OnTableChanged(const dbchanged_data& change)
{
    if (change.table != "VMServer") return;
    OnServerChanged(change);
}

void CVMWareMgr::OnServerChanged(const dbchanged_data& change)
{
    LoadServers();
    const int64_t serverId = ChangeId(change);
    if (change.operation == "insert") {
        if (ChangeText(change, 1) == "IPAddress") StartServer(serverId);
    } else if (change.operation == "delete") {
        StopServer(serverId);
    } else if (change.operation == "update") {
        StopServer(serverId);
        StartServer(serverId);
    }
}

void CVMWareMgr::OnCommandsChanged(std::unique_ptr<dbchanged_data> change)
{
    const std::shared_ptr<CVMWareThread> thread = FindThread(ChangeId(*change));
    if (!thread) return;
    dbchanged_data* record = change.release();
    if (!thread->PostMessage(WM_VMWARE_RUN_COMMAND, 0, reinterpret_cast<LPARAM>(record))) delete record;
}

void CVMWareMgr::OnThreadEnded(const CThread* ended)
{
    if (m_stopping || IsStopRequested()) return;
    std::shared_ptr<CVMWareThread> thread;
    {
        const std::lock_guard lock(m_listMutex);
        for (Listed& listed : m_threads)
            if (listed.thread.get() == ended) {
                listed.endPending = false;
                thread = listed.thread;
            }
    }
    if (!thread) {
        std::erase_if(m_retired, [&](const auto& retired) { return retired.get() == ended; });
        return;
    }
    if (!thread->IsRunning()) RestartListed(thread);
}

void CVMWareMgr::RestartListed(const std::shared_ptr<CVMWareThread>& thread)
{
    // The ended thread is still on its way out after its notification.
    thread->WaitForExit(kExitWaitMs);
    {
        const std::lock_guard lock(m_listMutex);
        for (Listed& listed : m_threads)
            if (listed.thread == thread) listed.endPending = true;
    }
    thread->Restart();
}

std::vector<std::shared_ptr<CVMWareThread>> CVMWareMgr::ListedThreads()
{
    const std::lock_guard lock(m_listMutex);
    std::vector<std::shared_ptr<CVMWareThread>> threads;
    for (const Listed& listed : m_threads) threads.push_back(listed.thread);
    return threads;
}

std::shared_ptr<CVMWareThread> CVMWareMgr::FindThread(int64_t serverId)
{
    const std::lock_guard lock(m_listMutex);
    for (const Listed& listed : m_threads)
        if (listed.thread->GetServerId() == serverId) return listed.thread;
    return nullptr;
}

int CVMWareMgr::CountRunningThreads()
{
    int running = 0;
    for (const auto& thread : ListedThreads())
        if (thread->GetExitCode(false, 0) == STILL_ACTIVE) ++running;
    return running + (GetExitCode(false, 0) == STILL_ACTIVE ? 1 : 0);
}

HRESULT CVMWareMgr::RequestVirtualObjectData(int64_t serverId, CDataTable& request, CDataTable& result)
{
    const std::shared_ptr<CVMWareThread> thread = FindThread(serverId);
    return thread ? thread->RequestVirtualObjectData(request, result) : kNoVCenterThread;
}
