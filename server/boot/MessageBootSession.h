#pragma once
// The boot dialogue of terminals that speak the message protocol: session key, model, catalogue
// wait, identification (with the unknown-terminal dialogue), readiness wait, configuration.
#include "BootSessionServices.h"
#include "ConnectionSessions.h"
#include "TerminalMonitorMsg30.h"
#include "TerminalMonitorSocket.h"

#include <cstdint>
#include <string>

class CDataTable;
class CDBThread;

// 0 when the configuration lines were sent, -1 otherwise. A lost connection (or a stop) removes
// the terminal's UnknownTerminals rows.
int AuthorizeMessageTerminal(const BootSessionServices& services, const ConnectionPeer& peer,
                             const std::string& protocol);
// The terminal's configured modules (ModuleList rows).
void GetTerminalModuleList(CDBThread& db, int64_t terminalId, CDataTable& modules);

class CMessageBootSession
{
public:
    CMessageBootSession(const BootSessionServices& services, const ConnectionPeer& peer, std::string mac);
    ~CMessageBootSession();
    CMessageBootSession(const CMessageBootSession&) = delete;
    CMessageBootSession& operator=(const CMessageBootSession&) = delete;

    // 0 sent, -1 refused; throws CSocketError when the connection is lost or the session must end.
    int Run();

    // The id of the terminal's record once it exists and may be used; holds the terminal until then.
    int64_t IdentifyTerminal(const std::string& model);
    void ResolveUnknownTerminal(const std::string& model);
    // -1 register, -2 auto-create, or the id of the terminal to replace.
    int64_t ChooseReplacementTarget();
    void PromptUnknownTerminalPassword(const std::string& password);

private:
    std::string HostName() const;
    void Check(int sendResult);
    // An answer of the terminal's software: within the opening time-out.
    void ReceiveMachineAnswer();
    // An answer a person gives: no time limit; messages of other codes are dropped.
    void ReceiveAnswer(uint16_t code);
    void SendStatus(const std::string& text);
    // Only a text that differs from the last one sent.
    bool SendStatusOnChange(const std::string& text);
    void ReplaceTerminal(int64_t targetId, const std::string& model);
    // Readiness: properties and modules of a terminal that may boot, false while it is held.
    bool IsReady(int64_t terminalId, CDataTable& properties, CDataTable& modules);

    const BootSessionServices& m_services;
    const ConnectionPeer& m_peer;
    CDBThread& m_db;
    std::string m_mac;
    TerminalMonitorSocket m_socket;
    TerminalMonitorMsg30 m_message;
    std::string m_lastStatus;
    int m_wrongPasswords = 0;
};
