#include "TerminalListenerPart.h"

#include "AuthListenThread.h"
#include "BVDBMgr.h"
#include "ServerHostName.h"

namespace {

class CCoreBootServices final : public CBootServices
{
public:
    bool IsStarting() override { return StartingFlag(); }
    void RecordServerName() override { SetServerHostName(LocalHostNameUpper()); }
    bool GetLogTermMonitorEvents() override
    {
        CBVDBMgr& manager = GetBVDBMgr();
        manager.Lock();
        const CDataTable& settings = manager.SettingsCache;
        const bool on = settings.GetRowCount() > 0 && settings.GetInt(0, "LogTermMonitorEvents") != 0;
        manager.Unlock();
        return on;
    }
    CDBThread* GetConfigDB() override { return GetBVDBMgr().GetConfigDB(); }
    void RaiseEvent(const std::string& eventName, const std::string& text) override
    {
        GetBVDBMgr().RaiseEvent(eventName, text);
    }
    void AddLocalEventHistory(const LocalEventHistoryRow&) override { LogNotAvailable("Local event history"); }
};

class CTerminalListenerPart final : public IAuthListener
{
public:
    void Start() override
    {
        // The manager stores the name as soon as the listeners have started; the listener itself
        // records it again once the server has finished starting.
        m_services.RecordServerName();
        m_listener.Start(ReadTerminalListenerOptions());
    }

private:
    CCoreBootServices m_services;
    AuthListenThread m_listener{m_services, {}};
};

}  // namespace

std::unique_ptr<IAuthListener> MakeTerminalListener()
{
    return std::make_unique<CTerminalListenerPart>();
}
