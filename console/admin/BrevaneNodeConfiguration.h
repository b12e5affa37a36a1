#pragma once
// One management server's own settings: its `BrevaneConfig` row, its `SystemConfig` properties,
// the access-group rights (`BrevanePermissions`) and the system schedule, read and written as
// named properties and saved together.
#include "ConfigurationTable.h"
#include "DataTable.h"
#include "EventScheduleSystemConfiguration.h"

#include <string>

class CServer;

class CBrevaneNodeConfiguration
{
public:
    explicit CBrevaneNodeConfiguration(CServer* server = nullptr);
    virtual ~CBrevaneNodeConfiguration() = default;

    // Binds and, with a server, loads; a failed load leaves what was read.
    void SetServer(CServer* server);
    CServer* GetServer() const { return m_server; }
    void Load();
    // 0, or the code of the first table the server refused; nothing is sent after a failed load.
    int Save();

    // A `BrevaneConfig` column when there is one of the name, else a `SystemConfig` property.
    std::string GetProperty(const std::string& name) const;
    void SetProperty(const std::string& name, const std::string& value);
    bool UsesEmailNotification() const;
    // Whether the settings may be saved; the message when not, if asked for.
    bool Validate(std::string* message) const;
    // The settings row was read: without it nothing is written.
    bool IsLoaded() const { return m_loaded; }

    CDataTable BrevaneConfig;
    CDataTable SystemConfig;
    CConfigurationTable Permissions;
    CEventScheduleSystemConfiguration Schedule;

private:
    CServer* m_server = nullptr;
    bool m_loaded = false;
};

// The six event settings, in their order on the event page.
extern const char* const kBrevaneEventSettings[6];
