/*
 * Adds the enciphered envelope to the message socket in both directions, working inside the
 * message's own block. Receive deciphers an envelope over its own header, so callers see the inner
 * message as if it had come plain. Send and SendPartial pass through to the base class until
 * SetKey succeeds; after that both use Wrap, but only Send deciphers the message again.
 */
#include "TerminalMonitorSocket.h"

#include "LogFile.h"

#include <cstring>

namespace {

constexpr int kHeader = TerminalMonitorMsg::kHeaderSize;

}  // namespace

int TerminalMonitorSocket::SetKey(const uint8_t* key, size_t length)
{
    if (m_cipher.SetKey(key, length) != 0) return -1;
    m_keyed = true;
    return 0;
}

int TerminalMonitorSocket::Receive(TerminalMonitorMsg& message)
{
    const int header = ReceiveHeader(message);
    if (header <= 0) return header;
    if (message.GetCode() != kEnvelopeCode) return ReceivePayload(message) < 0 ? -1 : 1;

    if (!m_keyed)
    {
        GetLogFile().Log(LOG_THREADS, "Terminal sent an envelope before a session key was agreed; connection dropped\n");
        return -1;
    }
    const auto announced = static_cast<int32_t>(message.GetLength());
    // Rounds up to whole 8-byte cipher blocks, 20 to 24, in 64 bits so that adding 7 cannot
    // overflow. A length from 2^31 up is negative here and becomes -1.
    const int64_t bytes = announced < 0 ? -1 : (int64_t{announced} + 7) / 8 * 8;
    if (!IsAllowedSize(bytes)) return -1;
    const int size = static_cast<int>(bytes);
    // An empty envelope counts as received, and the message keeps the envelope's own header with
    // code 52.
    if (size == 0) return 1;
    // The cipher text replaces the envelope header: the inner header lands in its place.
    if (!ReceiveBody(message, true, size)) return -1;
    m_cipher.Decrypt(message.GetHeader(), static_cast<size_t>(size / 8));
    // The size is at least 8 here, so the subtraction cannot wrap: an envelope of 24 bytes holds
    // the inner header and at most 16 payload bytes.
    if (message.GetLength() > static_cast<uint32_t>(size - kHeader))
    {
        GetLogFile().Log(LOG_THREADS, "Terminal envelope of %d bytes announces %u payload bytes; connection dropped\n", size,
                         message.GetLength());
        return -1;
    }
    return 1;
}

int TerminalMonitorSocket::Wrap(TerminalMonitorMsg& message)
{
    const int inner = static_cast<int>(message.GetMessageSize());
    // A payload of 10 makes 18 bytes with its header, padded to 24. Grow then needs room for 16
    // payload bytes, 6 bytes are zeroed, and 32 go on the wire.
    const int padded = (inner + 7) / 8 * 8;
    if (message.Grow(padded - kHeader) != 0) return -1;
    std::memset(message.GetHeader() + inner, 0, static_cast<size_t>(padded - inner));
    m_cipher.Encrypt(message.GetHeader(), static_cast<size_t>(padded / 8));
    // Taken only after Grow, which may have moved the block.
    uint8_t* envelope = message.GetSpare();
    const uint8_t envelopeHeader[kHeader] = {0,
                                             kEnvelopeCode,
                                             0,
                                             0,
                                             static_cast<uint8_t>(padded >> 24),
                                             static_cast<uint8_t>(padded >> 16),
                                             static_cast<uint8_t>(padded >> 8),
                                             static_cast<uint8_t>(padded)};
    std::memcpy(envelope, envelopeHeader, kHeader);
    return padded + kHeader;
}

int TerminalMonitorSocket::Send(TerminalMonitorMsg& message)
{
    if (!m_keyed) return BrevaneMsgSocket::Send(message);
    if (!message.IsSendable()) return -1;
    const int total = Wrap(message);
    if (total < 0) return -1;
    if (SendAll(message.GetSpare(), total) != total) return -1;
    m_cipher.Decrypt(message.GetHeader(), static_cast<size_t>((total - kHeader) / 8));
    return 1;
}

int TerminalMonitorSocket::SendPartial(TerminalMonitorMsg& message, int& offset)
{
    if (!m_keyed) return BrevaneMsgSocket::SendPartial(message, offset);
    // The partial-send count (cleared by SetHeader) tells whether this message is wrapped already:
    // a first attempt that would block must not be enciphered twice.
    if (offset == 0 && message.GetPartialCount() == 0)
    {
        if (!message.IsSendable() || Wrap(message) < 0) return -1;
        message.IncrementPartialCount();
    }
    const auto* envelope = message.GetSpare();
    // The size is read back from the envelope because later calls skip Wrap, and the message's own
    // length field is enciphered by then.
    const int total = static_cast<int>(uint32_t{envelope[4]} << 24 | uint32_t{envelope[5]} << 16 | uint32_t{envelope[6]} << 8 | envelope[7]) + kHeader;
    return SendFrom(message, envelope, total, offset);
}
