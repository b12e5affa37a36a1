#pragma once
// What the 2031 listener and its connections need of the server manager. The server core
// implements it; tests give their own.
#include <cstdint>
#include <string>

class CDBThread;

// One row of the event history, written on this server only when the option (a BrevaneConfig
// column) is on.
struct LocalEventHistoryRow
{
    std::string option;
    std::string parameter;
    std::string value;
    std::string objectType;
    int64_t objectId = 0;
    std::string objectName;
    std::string user;
    std::string description;
};

class CBootServices
{
public:
    CBootServices() = default;
    virtual ~CBootServices() = default;
    CBootServices(const CBootServices&) = delete;
    CBootServices& operator=(const CBootServices&) = delete;

    // The manager's starting flag: the listener waits while it is set.
    virtual bool IsStarting() = 0;
    // Stores the upper-case host name that boot texts and server events show.
    virtual void RecordServerName() = 0;
    // The cached BrevaneConfig option LogTermMonitorEvents.
    virtual bool GetLogTermMonitorEvents() = 0;
    // Null while the configuration database is not open.
    virtual CDBThread* GetConfigDB() = 0;
    virtual void RaiseEvent(const std::string& eventName, const std::string& text) = 0;
    virtual void AddLocalEventHistory(const LocalEventHistoryRow& row) = 0;
};
