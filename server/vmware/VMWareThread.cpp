#include "VMWareThread.h"

#include "DBChangedData.h"
#include "LogFile.h"
#include "ServerParts.h"
#include "VMWareHost.h"
#include "VMWareQuery.h"

#include <cstdio>
#include <exception>

namespace {

constexpr std::chrono::milliseconds kRetryInterval(10000);
constexpr std::chrono::milliseconds kCheckInterval(10000);

// Marks a message handler as running until it returns or throws.
class CHandlingScope
{
public:
    explicit CHandlingScope(bool& flag) : m_flag(flag), m_outer(flag) { m_flag = true; }
    ~CHandlingScope() { m_flag = m_outer; }
    CHandlingScope(const CHandlingScope&) = delete;
    CHandlingScope& operator=(const CHandlingScope&) = delete;

private:
    bool& m_flag;
    const bool m_outer;
};

}  // namespace

void FreePendingChangeRecords(CMessageQueue& queue, UINT message)
{
    for (MSG msg; queue.PeekMessage(msg);)
        if (msg.message == message) delete reinterpret_cast<dbchanged_data*>(msg.lParam);
}

CVMWareThread::CVMWareThread(CDBThread& database, IVMWareHost& host, int64_t serverId, std::string address,
                             std::string user, std::string password)
    : m_database(database),
      m_host(host),
      m_serverId(serverId),
      m_address(std::move(address)),
      m_user(std::move(user)),
      m_password(std::move(password)),
      m_lastAttempt(Clock::now()),
      m_lastCheck(Clock::now())
{
    SetStatus(VMWARE_DISCONNECTED, "");
}

CVMWareThread::~CVMWareThread()
{
    Stop(0);
    // An ended thread has disconnected already; writing state 0 again could overwrite the state of
    // the server's next thread.
    if (m_client) Disconnect();
}

void CVMWareThread::StopWithin(int graceMs)
{
    BeginStop(graceMs);
    Stop(0);
}

void CVMWareThread::BeginStop(int graceMs)
{
    {
        const std::lock_guard lock(m_clientMutex);
        m_stopWanted = true;
        // A client made after this sees the stop wanted and aborts its login.
        if (m_inLogin && m_client)
            m_client->Abort();
        else if (m_client)
            m_client->AbortCallsLongerThan(std::chrono::milliseconds(graceMs));
    }
    PostMessage(WM_QUIT, 0, 0);
}

void CVMWareThread::Restart()
{
    m_stopWanted = false;
    Start(true);
}

void CVMWareThread::ReplaceClient(std::unique_ptr<IVimServer> client)
{
    std::unique_ptr<IVimServer> previous;
    const std::lock_guard lock(m_clientMutex);
    previous = std::move(m_client);
    m_client = std::move(client);
}

bool CVMWareThread::Elapsed(Clock::time_point since, std::chrono::milliseconds span)
{
    return Clock::now() - since > span;
}

void CVMWareThread::OnThreadStart()
{
    GetLogFile().Log(LOG_THREADS, "Vmware thread starting %lld\n", static_cast<long long>(m_serverId));
    Connect();
}

void CVMWareThread::OnThreadStop()
{
    Disconnect();
    DeleteInventory();
    if (const auto window = GetWindow()) FreePendingChangeRecords(*window, WM_VMWARE_RUN_COMMAND);
    DropDataRequests();
    GetLogFile().Log(LOG_THREADS, "Vmware thread exiting %lld\n", static_cast<long long>(m_serverId));
}

LRESULT CVMWareThread::WndProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // While a handler waits for the database thread, a tick sent to this thread is served on it;
    // a poll then would reset the caches the waiting handler works on.
    if (message == WM_TIMER && m_handling) return 0;
    const CHandlingScope handling(m_handling);
    switch (message) {
    case WM_TIMER:
        // The ticks posted while the thread was busy (in its login, say) make one poll.
        if (const auto window = GetWindow()) window->DiscardPosted({WM_TIMER, wParam, 0});
        Poll();
        break;
    case WM_VMWARE_RUN_COMMAND: {
        const std::unique_ptr<dbchanged_data> record(reinterpret_cast<dbchanged_data*>(lParam));
        try {
            if (record->operation == "insert") RunCommand(*record);
        } catch (const std::exception& error) {
            GetLogFile().Log(LOG_THREADS, "VMCommands row %lld of vCenter server %lld ended: %s\n",
                             static_cast<long long>(record->rowkey), static_cast<long long>(m_serverId), error.what());
        } catch (...) {
            GetLogFile().Log(LOG_THREADS, "VMCommands row %lld of vCenter server %lld ended\n",
                             static_cast<long long>(record->rowkey), static_cast<long long>(m_serverId));
        }
        break;
    }
    case WM_VMWARE_DATA_REQUEST: AnswerDataRequests(); break;
    // A failure in these ends the thread; the manager starts it again.
    case WM_VMWARE_REFRESH_INVENTORY: RefreshInventory(); break;
    case WM_VMWARE_START_UPDATES: StartUpdates(); break;
    default: break;
    }
    DropLostSession();
    return 0;
}

void CVMWareThread::DropLostSession()
{
    // A call lost with its connection may have run or not: log in again and read the state anew.
    if (m_state != VMWARE_CONNECTED || !m_client || m_client->GetLastErrorCode() != VIM_CALL_LOST) return;
    GetLogFile().Log(LOG_THREADS, "vCenter server %lld: %s\n", static_cast<long long>(m_serverId),
                     m_client->GetLastErrorText().c_str());
    Disconnect();
}

int CVMWareThread::Connect()
{
    std::string message;
    try {
        ReplaceClient(nullptr);
        std::unique_ptr<IVimServer> created = m_host.CreateClient();
        if (!created) {
            char text[96];
            std::snprintf(text, sizeof text, "Could not create VimServerCom object. Result code 0x%x",
                          static_cast<unsigned>(E_FAIL));
            SetStatus(VMWARE_DISCONNECTED, text);
            return VMWARE_DISCONNECTED;
        }
        ReplaceClient(std::move(created));
        m_lastAttempt = Clock::now();
        SetStatus(VMWARE_CONNECTING, "Attempting to connect to VCenter Server");
        IVimServer* client = m_client.get();
        {
            const std::lock_guard lock(m_clientMutex);
            m_inLogin = true;
            // A stop asked for before the login began must not wait for it.
            if (m_stopWanted) client->Abort();
        }
        const int32_t loggedIn = client->Connect(m_address, m_user, m_password);
        {
            const std::lock_guard lock(m_clientMutex);
            m_inLogin = false;
        }
        if (loggedIn > 0) {
            if (StopWanted()) {
                Disconnect();
                return VMWARE_DISCONNECTED;
            }
            client->SubscribeUpdateAvailable([this](int32_t count) { m_sink.UpdateAvailable(count); });
            SetStatus(VMWARE_CONNECTED, "Connected");
            PostMessage(WM_VMWARE_REFRESH_INVENTORY, 0, 0);
            PostMessage(WM_VMWARE_START_UPDATES, 0, 0);
        } else {
            message = client->GetLastErrorText();
            SetStatus(VMWARE_DISCONNECTED, message);
        }
    } catch (...) {
        SetStatus(VMWARE_DISCONNECTED, message);
    }
    return m_state;
}

void CVMWareThread::Disconnect()
{
    SetStatus(VMWARE_DISCONNECTED, "");
    std::string text;
    if (IVimServer* client = m_client.get()) {
        // A filter that cannot be removed must not keep the session logged in.
        for (const int32_t kind : {VIM_UPDATES_TASKS, VIM_UPDATES_PROPERTIES, VIM_UPDATES_INVENTORY}) {
            try {
                client->StopUpdates(kind);
            } catch (...) {
            }
        }
        try {
            client->Disconnect();
            text = client->GetLastErrorText();
        } catch (...) {
        }
    }
    ReplaceClient(nullptr);
    try {
        SetStatus(VMWARE_DISCONNECTED, text);
        DeleteInventory();
    } catch (...) {
    }
}

void CVMWareThread::SetStatus(int state, const std::string& message)
{
    m_state = state;
    RunVMWareQuery(m_database,
                   "REPLACE INTO VMServerStatus (VMServerId, Property, Value) VALUES (?, 'State', ?);"
                   "REPLACE INTO VMServerStatus (VMServerId, Property, Value) VALUES (?, 'StateMsg', ?)",
                   {m_serverId, std::to_string(state), m_serverId, message});
}

bool CVMWareThread::IsConnected()
{
    if (!m_client) return false;
    if (m_client->IsConnected() != 0) return true;
    if (m_state == VMWARE_CONNECTED) Disconnect();
    return false;
}

void CVMWareThread::Poll()
{
    if (StopWanted()) return;
    if (m_state == VMWARE_DISCONNECTED && Elapsed(m_lastAttempt, kRetryInterval)) Connect();
    if (m_state != VMWARE_CONNECTED) return;
    ApplyUpdates();
    if (!Elapsed(m_lastCheck, kCheckInterval)) return;
    try {
        const std::string session = m_client->GetSessionText();
        if (m_client->IsConnected() == 0 || session.empty()) Disconnect();
    } catch (...) {
        Disconnect();
    }
    m_lastCheck = Clock::now();
}

void CVMWareThread::DeleteInventory()
{
    RunVMWareQuery(m_database,
                   "DELETE FROM VMObject WHERE ObjectId IN (SELECT id AS ObjectId FROM VMObjectIdMap WHERE ServerId = ?);"
                   "DELETE FROM VMObjectTree WHERE ObjectId IN (SELECT id AS ObjectId FROM VMObjectIdMap"
                   " WHERE ServerId = ?);"
                   "DELETE FROM VMObjectIdMap WHERE ServerId = ?",
                   {m_serverId, m_serverId, m_serverId});
}

void CVMWareThread::StartUpdates()
{
    if (!m_client) return;
    for (const int32_t kind : {VIM_UPDATES_TASKS, VIM_UPDATES_PROPERTIES, VIM_UPDATES_INVENTORY})
        m_client->StartUpdates(kind);
}
