#pragma once
// The name servers, domain and search domain that a server gives its terminals: three columns of
// its `BrevaneConfig` row, or the server host's own settings on request.
#include "StringArrayEx.h"

#include <string>

class CServer;

class CDNSConfiguration
{
public:
    // Loads when a server is given.
    explicit CDNSConfiguration(CServer* server = nullptr);
    virtual ~CDNSConfiguration() = default;

    void SetServer(CServer* server) { m_server = server; }
    CServer* GetServer() const { return m_server; }
    void Load();
    // 0, or the code of the refused update.
    int Save();
    // The host's domain and name servers from `ServerProperties`; nothing changes without a row.
    void ReadServerHostSettings();

    CStringArrayEx NameServers;
    std::string Domain;
    std::string SearchDomain;
    bool UsesDNS = false;

private:
    CServer* m_server = nullptr;
};
