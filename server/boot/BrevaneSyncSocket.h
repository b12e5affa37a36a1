#pragma once
// The socket of the link between two management servers: no payload limit, and the payload of a
// message flagged 0x8000 travels enciphered (padded to 8-byte blocks, the header plain with the
// true length), with one key for sending and another for receiving.
#include "BlowFish.h"
#include "BrevaneMsgSocket.h"

#include <memory>

class BrevaneSyncSocket : public BrevaneMsgSocket
{
public:
    static constexpr uint16_t kEncryptedFlag = 0x8000;

    BrevaneSyncSocket() { SetMaxPayload(0); }

    // -1 for an empty key.
    int SetSendKey(const uint8_t* key, size_t length);
    int SetReceiveKey(const uint8_t* key, size_t length);

    // An enciphered message without a receive key gives -1.
    int Receive(TerminalMonitorMsg& message) override;
    // Flagged messages: -1 without a send key; the payload is left enciphered.
    int SendPartial(TerminalMonitorMsg& message, int& offset) override;
    int Send(TerminalMonitorMsg& message) override;

private:
    // Pads the payload with zeros to whole blocks and enciphers it; the padded length or -1.
    int EncipherPayload(TerminalMonitorMsg& message);

    std::unique_ptr<CBlowFish> m_sendCipher;
    std::unique_ptr<CBlowFish> m_receiveCipher;
};
