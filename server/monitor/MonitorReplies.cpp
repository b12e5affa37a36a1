#include "MonitorReplies.h"

#include "TerminalMonitorMsg30.h"

int SendTextReply(BrevaneMsgSocket& socket, uint16_t code, uint16_t flags, std::string_view text)
{
    TerminalMonitorMsg30 reply;
    reply.SetHeader(code, flags, static_cast<uint32_t>(text.size()));
    reply.PutText(text, 0);
    return socket.Send(reply);
}
