#pragma once
// The boot dialogue of terminals that speak the raw protocol: model, one loop that identifies the
// terminal and holds it while it is disabled, locked, of a model missing from the catalogue or
// unknown, then the configuration ending "DONE" (context keys off).
#include "BootSessionServices.h"
#include "ConnectionSessions.h"

#include <cstdint>
#include <string>

class CDataTable;
class CDBThread;

// 0 when the configuration lines were sent, -1 otherwise. A lost connection (or a stop) removes
// the terminal's UnknownTerminals rows.
int AuthorizeRawTerminal(const BootSessionServices& services, const ConnectionPeer& peer);

class CRawBootSession
{
public:
    CRawBootSession(const BootSessionServices& services, const ConnectionPeer& peer, std::string mac);

    // 0 sent, -1 no configuration could be built; throws CSocketError when the session ends.
    int Run();

    // Returns once the terminal gave the password.
    void RawPromptUnknownTerminalPassword(const std::string& password);
    // The chosen terminal's name, "AutoCreate" or "Create New Terminal".
    std::string RawChooseReplacementTarget();

private:
    std::string HostName() const;
    void SendStatus(const std::string& text);
    // Lines ending "DONE" after the code, then the terminal's acknowledgement.
    void ShowNotice(const std::vector<std::string>& lines);
    // Runs the unknown-terminal dialogue once; true when a record now exists for the terminal.
    bool ResolveUnknownTerminal(const std::string& model);
    void ReplaceTerminal(const std::string& name, const std::string& model);

    const BootSessionServices& m_services;
    const ConnectionPeer& m_peer;
    CDBThread& m_db;
    int m_socket;
    std::string m_mac;
    int m_wrongPasswords = 0;
};
