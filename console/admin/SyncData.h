#pragma once
// What the synchronisation wizard's pages and the synchroniser share: the chosen names and the
// connections made from them. Connections of servers the console already lists are borrowed and
// never closed here; those made for the synchronisation are owned and closed by Clear.
#include "Server.h"

#include <memory>
#include <string>
#include <vector>

class CServer;
class CServerInterface;

class CSyncData
{
public:
    explicit CSyncData(CServerInterface* servers, bool showDifferences = true)
        : ServerList(servers), ShowDifferences(showDifferences)
    {
    }
    virtual ~CSyncData() { Clear(); }
    CSyncData(const CSyncData&) = delete;
    CSyncData& operator=(const CSyncData&) = delete;

    // The first source name and each destination name as connections; a destination that does
    // not connect is left out.
    void Connect();
    // Closes the connections made here and forgets the destinations.
    void Clear();

    std::vector<std::string> SourceNames;
    std::vector<std::string> DestinationNames;
    CServerInterface* ServerList;
    bool ShowDifferences;
    // Listed servers may be removed from the console between two passes.
    CServerRef WizardServer;
    CServerRef Source;
    std::vector<CServerRef> Destinations;

private:
    // The connection of a name: the listed server, connected when it is not, else a new one kept
    // in made; null when it does not connect.
    CServer* ConnectName(const std::string& name, std::unique_ptr<CServer>& made);

    std::unique_ptr<CServer> m_ownedSource;
    std::vector<std::unique_ptr<CServer>> m_connectionsMade;
};

// Host names: the same server whatever the letter case.
bool SameServerName(const std::string& first, const std::string& second);
