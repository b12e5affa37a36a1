#pragma once
// The items of a partner-server message payload. Reading never leaves the payload: a number past
// its end reads 0 and a text empty, while a block or text list that runs past it marks the
// payload malformed (nothing of such a message may run).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TerminalMonitorMsg;

class CSyncPayloadReader
{
public:
    explicit CSyncPayloadReader(const TerminalMonitorMsg& message);

    uint32_t U32();
    uint64_t U64();
    double Double();
    // Trailing white space stripped with `trim`.
    std::string Text(bool trim);
    std::vector<std::string> TextList();
    // A view into the message.
    std::span<const uint8_t> Block();
    std::string_view BlockText();

    bool IsMalformed() const { return m_malformed; }
    size_t Remaining() const { return m_size - static_cast<size_t>(m_at); }

private:
    const TerminalMonitorMsg& m_message;
    size_t m_size;
    int m_at = 0;
    bool m_malformed = false;
};

// Builds an outgoing message: the header first, then the items; Finish sets the length.
class CSyncPayloadWriter
{
public:
    CSyncPayloadWriter(TerminalMonitorMsg& message, uint16_t code, uint16_t flags);

    CSyncPayloadWriter& U32(uint32_t value);
    CSyncPayloadWriter& U64(uint64_t value);
    CSyncPayloadWriter& Double(double value);
    CSyncPayloadWriter& Text(std::string_view text);
    CSyncPayloadWriter& TextList(const std::vector<std::string>& texts);
    CSyncPayloadWriter& Block(std::string_view bytes);
    // A block of the whole file read straight into the message, which may be large.
    CSyncPayloadWriter& FileBlock(int fd);
    // False when the message could not grow to hold the items, or a file could not be read.
    bool Finish();

private:
    TerminalMonitorMsg& m_message;
    int m_at = 0;
    bool m_unreadable = false;
};
