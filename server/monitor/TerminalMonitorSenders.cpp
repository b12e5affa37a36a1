#include "TerminalMonitorThread.h"

#include "BoundStatement.h"

int CTerminalMonitorThread::SendServerRole(TerminalMonitorSocket& socket, int role)
{
    TerminalMonitorMsg30 message;
    return message.SendRole(socket, role);
}

int CTerminalMonitorThread::SendLogoffRequest(TerminalMonitorSocket& socket, uint16_t flags)
{
    TerminalMonitorMsg30 message;
    return message.SendRequest(socket, 20, static_cast<uint16_t>(flags | 1));
}

int CTerminalMonitorThread::SendShadowRequest(TerminalMonitorSocket& socket, bool start, const std::string& text)
{
    TerminalMonitorMsg30 message;
    const std::string payload = start ? text : std::string();
    message.SetHeader(23, start ? 0x21 : 1, static_cast<uint32_t>(payload.size()));
    message.PutText(payload, 0);
    return socket.Send(message);
}

int CTerminalMonitorThread::SendDialogRequest(TerminalMonitorSocket& socket, int64_t commandId, const std::string& title,
                                              const std::string& text, const std::string& buttons, int32_t timeoutMs)
{
    TerminalMonitorMsg30 message;
    message.SetHeader(21, 1, 0);
    int position = message.PutString(std::to_string(commandId), 0);
    position = message.PutInt32(timeoutMs, position);
    position = message.PutString(title, position);
    position = message.PutString(text, position);
    position = message.PutString(buttons, position);
    message.SetLength(static_cast<uint32_t>(position));
    return socket.Send(message);
}

int CTerminalMonitorThread::SendDisabledServers(TerminalMonitorSocket& socket, const std::string& text)
{
    TerminalMonitorMsg30 message;
    message.SetHeader(25, 1, static_cast<uint32_t>(text.size()));
    message.PutText(text, 0);
    return socket.Send(message);
}

void CTerminalMonitorThread::GetDisabledTerminalServers(CDataTable& result)
{
    RunBound(*m_services.db, "Select id, IPAddress from TerminalServers where Disabled = 1", {}, {&result});
}

int CTerminalMonitorThread::SendDisabledServerList(TerminalMonitorSocket& socket)
{
    CDataTable servers;
    GetDisabledTerminalServers(servers);
    std::string list;
    for (int64_t row = 0; row < servers.GetRowCount(); ++row)
        list += (row > 0 ? ";" : "") + servers.GetString(row, "IPAddress");
    return SendDisabledServers(socket, list);
}
