/*
 * Leads a terminal through the message protocol's boot in a fixed order: session key, model,
 * catalogue wait, identification, readiness wait, configuration. Run drives the steps, and lost
 * connections or failed sends leave it as CSocketError, while an unexpected answer code in the
 * opening steps returns -1. The one m_message buffer serves requests and answers alike, so an
 * answer must be read out before the next exchange. m_lastStatus keeps the waiting loops from
 * repeating a status text.
 */
#include "MessageBootSession.h"

#include "BoundStatement.h"
#include "ConfigurationServer.h"
#include "DataTable.h"
#include "EventLog.h"
#include "PropertyValues.h"
#include "RawExchange.h"
#include "ShadowModule.h"
#include "SessionKey.h"
#include "SocketError.h"
#include "StoredProcedures.h"
#include "StringArrayEx.h"
#include "TerminalConfiguration.h"
#include "TerminalIdentification.h"
#include "ThreadDataArray.h"
#include "WaitReportingBooting.h"

#include <cerrno>

namespace {

constexpr int32_t kStartMessageProtocol = 10;
constexpr uint16_t kModelCode = 4;
constexpr uint16_t kConfigurationCode = 257;
constexpr uint16_t kRequest = 0x1;

}  // namespace

void GetTerminalModuleList(CDBThread& db, int64_t terminalId, CDataTable& modules)
{
    CStoredProcedures().ModuleList(db, terminalId, modules);
}

CMessageBootSession::CMessageBootSession(const BootSessionServices& services, const ConnectionPeer& peer,
                                         std::string mac)
    : m_services(services), m_peer(peer), m_db(services.server->ConfigDB()), m_mac(std::move(mac)),
      m_socket(peer.socket)
{
}

CMessageBootSession::~CMessageBootSession()
{
    // The connection thread closes the handle.
    m_socket.Detach();
}

std::string CMessageBootSession::HostName() const
{
    return m_services.hostName ? m_services.hostName() : std::string();
}

void CMessageBootSession::Check(int sendResult)
{
    if (sendResult != 1) throw CSocketError(m_socket.GetLastError(), "send failed");
}

void CMessageBootSession::ReceiveMachineAnswer()
{
    // The limit holds for this one receive. It is set back to 0 afterwards because later answers
    // on the same socket come from a person and may take any time.
    m_socket.SetReceiveTimeout(m_services.timings.machineAnswerMs, false);
    const int received = m_socket.Receive(m_message);
    m_socket.SetReceiveTimeout(0, false);
    if (received == 0) throw CSocketError(ETIMEDOUT, "terminal did not answer");
    if (received < 0) throw CSocketError(m_socket.GetLastError(), "receive failed");
}

void CMessageBootSession::ReceiveAnswer(uint16_t code)
{
    for (;;)
    {
        const int received = m_socket.Receive(m_message);
        if (received < 0) throw CSocketError(m_socket.GetLastError(), "receive failed");
        // A result of 0 or another code goes round again, so on return m_message holds the wanted
        // answer.
        if (received == 1 && m_message.GetCode() == code) return;
    }
}

void CMessageBootSession::SendStatus(const std::string& text)
{
    Check(m_message.SendStatusText(m_socket, StatusLine(text), kRequest));
}

bool CMessageBootSession::SendStatusOnChange(const std::string& text)
{
    if (text == m_lastStatus) return false;
    SendStatus(text);
    m_lastStatus = text;
    return true;
}

bool CMessageBootSession::IsReady(int64_t terminalId, CDataTable& properties, CDataTable& modules)
{
    properties.Clear();
    CStoredProcedures().GetTerminalProperties(m_db, terminalId, nullptr, properties);
    std::string status;
    bool shadow = false;
    // This tests the effective value, so a terminal disabled only through its group is held here
    // too.
    if (PropertyIsYes(properties, "Disabled"))
        status = "This terminal has been disabled on Corviskline Server " + HostName();
    else
        shadow = InShadowGroup(m_db, properties);
    modules.Clear();
    GetTerminalModuleList(m_db, terminalId, modules);
    // The shadow module is added after the list is read, since modules was cleared and refilled
    // just above.
    if (shadow) AddShadowModule(modules, terminalId);
    if (status.empty()) return true;
    // The log entry depends on the status having been sent, so a terminal held over many passes is
    // logged once and not every holdMs.
    if (SendStatusOnChange(status)) WriteEventLogEntry(EVENTLOG_INFORMATION_TYPE, StatusLine(status));
    return false;
}

int CMessageBootSession::Run()
{
    SendRawCode(m_peer.socket, kStartMessageProtocol);
    SessionKeyHalf serverHalf{};
    Check(SendSessionKeyRequest(m_socket, serverHalf));
    ReceiveMachineAnswer();
    if (m_message.GetCode() != kSessionKeyCode) return -1;
    // The reply is combined with the server half made for the request above, so both must belong
    // to the same exchange.
    ApplySessionKeyReply(m_socket, m_message, serverHalf);

    Check(m_message.SendEmptyRequest(m_socket, kModelCode));
    ReceiveMachineAnswer();
    if (m_message.GetCode() != kModelCode) return -1;
    const std::string model = m_message.GetPayloadString(true);

    // The catalogue is asked again on each pass, so a model added meanwhile releases the terminal
    // without a reboot. The wait message goes out every time, the status text only once.
    while (!IsModelInCatalogue(m_db, model))
    {
        SendStatusOnChange("Model " + model + " not in TermCap on " + HostName());
        Check(m_message.SendWait(m_socket));
        PauseBootSession(m_peer, m_services.timings.holdMs);
    }

    const int64_t terminalId = IdentifyTerminal(model);
    // IdentifyTerminal sends its texts through SendStatus, which does not update m_lastStatus.
    // Clearing it makes sure the first readiness status is sent, whatever the terminal was shown
    // before.
    m_lastStatus.clear();
    CDataTable properties;
    CDataTable modules;
    // Both tables are refilled on each pass, so the configuration is built from the values that
    // let the terminal through.
    while (!IsReady(terminalId, properties, modules))
    {
        Check(m_message.SendWait(m_socket));
        if (!WaitReportingBooting(m_db, terminalId, m_services.timings.holdMs, m_peer.stopping))
            throw CSocketError(0, "server stopping");
    }

    CStringArrayEx lines;
    if (!BuildTerminalConfiguration(*m_services.server, terminalId, properties, modules, lines, true))
        throw CSocketError(0, "no configuration built");
    KeepBootedName(m_services, m_peer, properties, m_mac);
    m_message.SetHeader(kConfigurationCode, kRequest, 0);
    m_message.SetLength(static_cast<uint32_t>(m_message.PutStringArray(lines, 0)));
    Check(m_socket.Send(m_message));
    return 0;
}

int AuthorizeMessageTerminal(const BootSessionServices& services, const ConnectionPeer& peer, const std::string&)
{
    return RunBootSession(services, peer, [&](const std::string& mac) { return CMessageBootSession(services, peer, mac).Run(); });
}
