/*
 * Adds payload encryption to the message socket for messages that carry kEncryptedFlag; the others
 * take the base class path unchanged. Each direction has its own cipher, which must be set before
 * a flagged message can pass. Enciphering is done in the message's own block, and the message's
 * partial count tells SendPartial whether that has already happened.
 */
#include "BrevaneSyncSocket.h"

#include <cstring>

namespace {

// The key is tried on a new cipher, so a refused key leaves the one in use untouched.
int MakeCipher(std::unique_ptr<CBlowFish>& cipher, const uint8_t* key, size_t length)
{
    auto keyed = std::make_unique<CBlowFish>();
    if (keyed->SetKey(key, length) != 0) return -1;
    cipher = std::move(keyed);
    return 0;
}

int PaddedLength(uint32_t length)
{
    // Rounds up to whole 8-byte blocks, 13 to 16 and 16 to 16; the sum is taken in 64 bits so that
    // adding 7 cannot wrap.
    return static_cast<int>((int64_t{length} + 7) / 8 * 8);
}

}  // namespace

int BrevaneSyncSocket::SetSendKey(const uint8_t* key, size_t length)
{
    return MakeCipher(m_sendCipher, key, length);
}

int BrevaneSyncSocket::SetReceiveKey(const uint8_t* key, size_t length)
{
    return MakeCipher(m_receiveCipher, key, length);
}

int BrevaneSyncSocket::Receive(TerminalMonitorMsg& message)
{
    const int header = ReceiveHeader(message);
    if (header <= 0) return header;
    if (!(message.GetFlags() & kEncryptedFlag)) return ReceivePayload(message) < 0 ? -1 : 1;
    if (!m_receiveCipher) return -1;
    const auto length = static_cast<int32_t>(message.GetLength());
    // A negative length has to stay negative: rounding -1 up would give 0 and pass as an empty
    // payload.
    const int64_t bytes = length < 0 ? -1 : (int64_t{length} + 7) / 8 * 8;
    if (!IsAllowedSize(bytes)) return -1;
    const int size = static_cast<int>(bytes);
    if (!ReceiveBody(message, false, size)) return -1;
    m_receiveCipher->Decrypt(message.GetPayload(), static_cast<size_t>(size / 8));
    return 1;
}

int BrevaneSyncSocket::EncipherPayload(TerminalMonitorMsg& message)
{
    const uint32_t length = message.GetLength();
    const int padded = PaddedLength(length);
    if (message.Grow(padded) != 0) return -1;
    // Clears the padding, so that no leftover bytes of the block are sent along.
    std::memset(message.GetPayload() + length, 0, static_cast<size_t>(padded) - length);
    m_sendCipher->Encrypt(message.GetPayload(), static_cast<size_t>(padded / 8));
    return padded;
}

int BrevaneSyncSocket::Send(TerminalMonitorMsg& message)
{
    if (!(message.GetFlags() & kEncryptedFlag)) return BrevaneMsgSocket::Send(message);
    if (!m_sendCipher || !message.IsSendable()) return -1;
    const int padded = EncipherPayload(message);
    if (padded < 0) return -1;
    const int total = padded + TerminalMonitorMsg::kHeaderSize;
    return SendAll(message.GetHeader(), total) == total ? 1 : -1;
}

int BrevaneSyncSocket::SendPartial(TerminalMonitorMsg& message, int& offset)
{
    if (!(message.GetFlags() & kEncryptedFlag)) return BrevaneMsgSocket::SendPartial(message, offset);
    if (!m_sendCipher || !message.IsSendable()) return -1;
    // Only the first call enciphers; a resumed call would otherwise run the cipher over
    // ciphertext, part of which is already sent.
    if (message.GetPartialCount() == 0 && EncipherPayload(message) < 0) return -1;
    const int total = PaddedLength(message.GetLength()) + TerminalMonitorMsg::kHeaderSize;
    const int result = SendFrom(message, message.GetHeader(), total, offset);
    // A send that would block or failed still counts: the payload is enciphered now, once.
    if (result <= 0 && message.GetPartialCount() == 0) message.IncrementPartialCount();
    return result;
}
