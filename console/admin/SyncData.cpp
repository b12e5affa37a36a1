/*
 * Connects the servers to synchronise, borrowing those the list knows and owning those made for
 * the purpose. Connect skips destinations that give no connection, and Clear lets go of the owned
 * servers.
 */
#include "SyncData.h"

#include "ServerInterface.h"
#include "StringEx.h"

bool SameServerName(const std::string& first, const std::string& second) { return EqualNoCase(first, second); }

CServer* CSyncData::ConnectName(const std::string& name, std::unique_ptr<CServer>& made)
{
    if (!ServerList) return nullptr;
    if (CServer* known = ServerList->FindServer(name)) {
        if (!known->IsConnected()) ServerList->Connect(*known);
        return known->IsConnected() ? known : nullptr;
    }
    made = ServerList->AddAndConnect(name, false);
    return made.get();
}

void CSyncData::Connect()
{
    if (!SourceNames.empty()) Source = ConnectName(SourceNames.front(), m_ownedSource);
    for (const std::string& name : DestinationNames) {
        std::unique_ptr<CServer> made;
        CServer* destination = ConnectName(name, made);
        if (!destination) continue;
        Destinations.push_back(destination);
        // Destinations holds plain pointers; this keeps the new server alive behind its pointer.
        if (made) m_connectionsMade.push_back(std::move(made));
    }
}

void CSyncData::Clear()
{
    // A source borrowed from the list stays set; the pointer to an owned one would dangle.
    if (m_ownedSource) {
        Source = nullptr;
        m_ownedSource.reset();
    }
    Destinations.clear();
    m_connectionsMade.clear();
}
