#pragma once
// The server's list of management servers (`CorvisklineServers`, by `Priority`) with its
// automatic-synchronisation switch: duplicate checks, the two-server rule and the save that also
// takes removed servers out of the terminals' `Brevanes` lists.
#include "ServerConfiguration.h"

#include <string>

class CDataTable;

class CBrevaneConfiguration : public CServerConfiguration
{
public:
    explicit CBrevaneConfiguration(CServer* server = nullptr);

    // The list, then the `AutoSync` flag (cleared without a row).
    void LoadAutoSync();
    // True, with the message, when the record's name or address clashes with another row.
    bool ValidateServer(const CDataTable& record, int64_t id, std::string& message) const;
    // Whether the list may be saved under the auto-sync rule; the message when not.
    bool Validate(std::string& message);
    // 0, or the code of the first step that failed; the later steps are not sent.
    int Save();

    bool AutoSync = false;
};

// The host of a server name as the console reaches it ("host", "host:port", "[v6]:port").
std::string ServerHostName(const std::string& name);
