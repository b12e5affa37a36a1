#pragma once
// The terminals' message socket. Once keyed it sends every message whole inside a Blowfish
// envelope (code 52, length N = the inner message padded to 8-byte blocks, then the cipher text)
// built in place in the message's spare bytes; it unwraps envelopes that arrive and still takes
// plain messages.
#include "BlowFish.h"
#include "BrevaneMsgSocket.h"

class TerminalMonitorSocket : public BrevaneMsgSocket
{
public:
    static constexpr uint16_t kEnvelopeCode = 52;

    using BrevaneMsgSocket::BrevaneMsgSocket;

    // There is no way back to plain sending; -1 for an empty key.
    int SetKey(const uint8_t* key, size_t length);
    bool IsKeyed() const { return m_keyed; }

    // An envelope on a socket without a key, or whose inner header announces more than the
    // envelope carried, gives -1 and a log line.
    int Receive(TerminalMonitorMsg& message) override;
    // Keyed: the message stays enciphered after its last part.
    int SendPartial(TerminalMonitorMsg& message, int& offset) override;
    // Keyed: the message is plain again afterwards, unless the send failed.
    int Send(TerminalMonitorMsg& message) override;

private:
    // Enciphers the message behind an envelope header in its spare bytes (padding zeroed); the
    // envelope's size on the wire, or -1 when the block could not grow.
    int Wrap(TerminalMonitorMsg& message);

    CBlowFish m_cipher;
    bool m_keyed = false;
};
