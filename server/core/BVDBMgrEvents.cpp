// The manager's event history and configured event actions.
#include "BVDBMgr.h"

#include "EventActions.h"
#include "EventHistory.h"
#include "ServerHostName.h"
#include "StringArrayEx.h"
#include "SyncServices.h"
#include "Atoi.h"

namespace {

// The settings cache allows the option: "system" always, otherwise its column must be on.
bool OptionAllows(CBVDBMgr& manager, const std::string& option)
{
    if (IsSystemEventOption(option)) return true;
    // The option is tested inside the lock because another thread may replace SettingsCache while
    // it is being read.
    manager.Lock(INFINITE);
    const bool on = IsEventOptionOn(manager.SettingsCache, option);
    manager.Unlock();
    return on;
}

}  // namespace

void CBVDBMgr::AddEventHistory(CDBThread& history, const std::string& option, const std::string& parameter,
                               const std::string& value, const std::string& objectType, int64_t objectId,
                               const std::string& objectName, const std::string& user,
                               const std::string& description, int64_t timestamp)
{
    // The option is checked before anything is written, so a switched-off kind of event leaves no
    // row. AddLocalEventHistory differs just in the last argument it passes to InsertEventHistory.
    if (!OptionAllows(*this, option)) return;
    InsertEventHistory(history, {parameter, value, objectType, objectId, objectName, user, description, timestamp},
                       true);
}

void CBVDBMgr::AddLocalEventHistory(CDBThread& history, const std::string& option, const std::string& parameter,
                                    const std::string& value, const std::string& objectType, int64_t objectId,
                                    const std::string& objectName, const std::string& user,
                                    const std::string& description, int64_t timestamp)
{
    if (!OptionAllows(*this, option)) return;
    InsertEventHistory(history, {parameter, value, objectType, objectId, objectName, user, description, timestamp},
                       false);
}

// Sends an event by the actions configured for it. eventName is a column of the settings row, such
// as "TerminalConfigEvent", and its value names the actions; an event with neither EMAIL nor
// MESSAGE sends nothing.
void CBVDBMgr::RaiseEvent(CDBThread& database, const std::string& eventName, const std::string& text)
{
    // A clock set in m_eventClock takes the place of the system time.
    const time_t now = m_eventClock ? m_eventClock() : time(nullptr);
    // The 2031 listener records the name when it starts; without it the event still goes out.
    std::string hostName = GetServerHostName();
    if (hostName.empty()) hostName = LocalHostNameUpper();
    // Events go out from the master alone, so servers that see the same change do not each send
    // it.
    if (!GetSyncServices()->IsMaster()) return;

    const std::string subject = "Event Reported from " + hostName;
    const std::string body = text + " at " + EventTimeText(now);

    // Both settings are copied under the lock and the sending happens after it is released, so
    // queuing mail or messages does not hold up other users of the cache. The early return has to
    // unlock by hand.
    Lock(INFINITE);
    if (SettingsCache.GetRowCount() == 0) {
        Unlock();
        return;
    }
    const CStringArrayEx terminals(SettingsCache.GetString(0, "MessageTerminals"), ';');
    const std::string actions = SettingsCache.GetString(0, eventName);
    Unlock();

    if (HasEventAction(actions, "EMAIL")) QueueEmailMessage(database, "", "", subject, body);
    // MessageTerminals is a list of terminal ids separated by semicolons: "12;15" sends the body
    // to 12 and then to 15.
    if (HasEventAction(actions, "MESSAGE"))
        for (const std::string& item : terminals)
            SendTerminalMessage(database, *m_parts.monitors, Atoi64(item), body);
}
