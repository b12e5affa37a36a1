#pragma once
// The messages the server sends to terminals. Each builder fills the message and hands it to the
// socket's Send (so a keyed terminal socket envelopes it): 1 sent, -1 failed.
#include "BrevaneMsgSocket.h"
#include "TerminalMonitorMsg.h"

#include <string>
#include <string_view>
#include <vector>

class TerminalMonitorMsg30 : public TerminalMonitorMsg
{
public:
    using TerminalMonitorMsg::TerminalMonitorMsg;

    int SendKeepAlive(BrevaneMsgSocket& socket);
    int SendIntReply(BrevaneMsgSocket& socket, int32_t value, bool accepted);
    int SendErrorReply(BrevaneMsgSocket& socket, uint16_t code);
    int SendAcceptedReply(BrevaneMsgSocket& socket, uint16_t code);
    int SendRequest(BrevaneMsgSocket& socket, uint16_t code, uint16_t flags);
    int SendReply(BrevaneMsgSocket& socket, uint16_t code, uint16_t flags);
    int SendStatusText(BrevaneMsgSocket& socket, std::string_view text, uint16_t flags);
    // The server's role: 1 master, 2 otherwise.
    int SendRole(BrevaneMsgSocket& socket, int number);
    int RequestText(BrevaneMsgSocket& socket);
    int SendNoticeLines(BrevaneMsgSocket& socket, const std::vector<std::string>& lines);
    int SendWait(BrevaneMsgSocket& socket);
    // The information requests without payload (codes 3, 4, 6, 7, 8, 10, 14, 15, 16 and 48).
    int SendEmptyRequest(BrevaneMsgSocket& socket, uint16_t code);
    // "cmd=53", and "\novl_id=<id>" for an id above 0.
    int RequestOverlayStatus(BrevaneMsgSocket& socket, int64_t id);
    // "cmd=3", and "\ncam_id=<id>" for an id above 0.
    int RequestCameraStatus(BrevaneMsgSocket& socket, int64_t id);

private:
    int SendText(BrevaneMsgSocket& socket, uint16_t code, uint16_t flags, std::string_view text);
    int SendStatusRequest(BrevaneMsgSocket& socket, uint16_t code, int command, const char* idName, int64_t id);
};
