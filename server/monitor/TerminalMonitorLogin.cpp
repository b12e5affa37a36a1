#include "TerminalMonitorThread.h"

#include "BootServices.h"
#include "RuntimeTableWriters.h"

namespace {

LocalEventHistoryRow AuthenticationEvent(const std::string& value, const std::string& objectType, int64_t objectId,
                                         const std::string& objectName, const std::string& description)
{
    return {"LogTermMonitorEvents", "UserAuthentication", value, objectType, objectId, objectName, "", description};
}

}  // namespace

void CTerminalMonitorThread::SetCurrentUser(const std::string& name)
{
    CDBThread& db = *m_services.db;
    const int64_t previousId = currentUserId;
    const std::string previousName = currentUserName;
    if (terminalId > 0) SetTerminalProperty(db, terminalId, "CONTEXTUSER", name);
    currentUserId = FindUserByName(name);
    currentUserName = name;
    const auto addLocalEvent = [this](const LocalEventHistoryRow& row) {
        if (m_services.addLocalEventHistory) m_services.addLocalEventHistory(row);
    };
    if (currentUserId != previousId)
    {
        if (previousId != -1)
        {
            addLocalEvent(AuthenticationEvent("Logoff", "user", previousId, previousName,
                                              "Logged off of terminal " + terminalName));
            addLocalEvent(AuthenticationEvent("Logoff", "terminal", terminalId, terminalName,
                                              "User " + previousName + " logged off"));
        }
        RemoveUserGroups();
        if (terminalId > 0) ClearUserLogin(db, terminalId);
        if (previousId != -1) DeleteUserProperties(db, previousId);
    }
    if (currentUserId == -1 || terminalId <= 0) return;
    AddUserGroups(currentUserId);
    SetUserLogin(db, terminalId, currentUserId);
    addLocalEvent(AuthenticationEvent("Login", "user", currentUserId, currentUserName,
                                      "Logged in to terminal " + terminalName));
    addLocalEvent(AuthenticationEvent("Login", "terminal", terminalId, terminalName,
                                      "User " + currentUserName + " logged in"));
}
