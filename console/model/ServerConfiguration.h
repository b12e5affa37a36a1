#pragma once
// A list of servers of one kind (terminal servers, display clients, management servers): display
// names, name look-ups, and the terminals that list a server's id in one of their attributes.
#include "ConfigurationTable.h"
#include "StringArrayEx.h"

#include <string>

class CServerConfiguration : public CConfigurationTable
{
public:
    explicit CServerConfiguration(CServer* server = nullptr);
    virtual ~CServerConfiguration() override = default;
    virtual std::string GetDisplayName(int64_t id) const;
    virtual std::string GetDisplayNameAt(int64_t row) const;
    virtual std::string FormatDisplayName(const std::string& name, const std::string& address) const;

    void SetServer(CServer* server);
    void LoadNameServerSetting();
    bool UsesNameServer() const { return NameServer; }
    std::string GetName(int64_t id) const;
    std::string GetAddress(int64_t id) const;
    std::string GetExtraValue(int64_t id) const;
    void GetNames(CStringArrayEx& names) const;
    // Takes the id out of every terminal's list: 0, or the code of the failed read or save.
    int RemoveServerFromTerminals(int64_t id);
    // Whether a terminal that lists the id really uses that list.
    bool IsUsedByTerminals(int64_t id);

    bool NameServer = false;
    std::string NameColumn = "Name";
    std::string AddressColumn = "IPAddress";
    std::string ExtraColumn;
    std::string TerminalAttribute;
};

// The server's `BrevaneConfig` names its servers (a non-empty `NameServer`); false without a
// connection or an answer.
bool ReadNameServerSetting(CServer* server);
