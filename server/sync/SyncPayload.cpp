/*
 * Reads and builds message payloads item by item, each side keeping one position that every item
 * moves on. Items carry no type mark, so a reader must ask for them in the order they were
 * written. Errors are collected in flags instead of stopping the calls: a reader's caller checks
 * IsMalformed, a writer's caller the result of Finish.
 */
#include "SyncPayload.h"

#include "TerminalMonitorMsg.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

// The smaller of the stated length and the buffer's capacity counts, so a length larger than the
// buffer cannot widen the reading.
CSyncPayloadReader::CSyncPayloadReader(const TerminalMonitorMsg& message)
    : m_message(message),
      m_size(std::min<size_t>(message.GetLength(), static_cast<size_t>(std::max(message.GetCapacity(), 0))))
{
}

uint32_t CSyncPayloadReader::U32()
{
    const int32_t value = m_message.GetInt32(m_at);
    // Keeps the position within the payload: Remaining() subtracts unsigned and would wrap if it
    // passed the end.
    m_at = std::min(m_at, static_cast<int>(m_size));
    return static_cast<uint32_t>(value);
}

uint64_t CSyncPayloadReader::U64()
{
    const int64_t value = m_message.GetInt64(m_at);
    m_at = std::min(m_at, static_cast<int>(m_size));
    return static_cast<uint64_t>(value);
}

double CSyncPayloadReader::Double()
{
    const double value = m_message.GetDouble(m_at);
    m_at = std::min(m_at, static_cast<int>(m_size));
    return value;
}

std::string CSyncPayloadReader::Text(bool trim)
{
    std::string text = m_message.GetString(m_at, trim);
    m_at = std::min(m_at, static_cast<int>(m_size));
    return text;
}

std::vector<std::string> CSyncPayloadReader::TextList()
{
    const uint32_t count = U32();
    std::vector<std::string> texts;
    // Every text takes at least its NUL.
    if (count > Remaining())
    {
        // Refused before the reserve: a count of 4,000,000,000 with 20 bytes left allocates
        // nothing.
        m_malformed = true;
        return texts;
    }
    texts.reserve(count);
    for (uint32_t i = 0; i < count; ++i) texts.push_back(Text(false));
    return texts;
}

std::span<const uint8_t> CSyncPayloadReader::Block()
{
    const size_t before = Remaining();
    const uint32_t length = U32();
    // With fewer than 4 bytes left the length reads 0 and would pass for an empty block, hence the
    // check of what was there before.
    if (before < 4 || length > Remaining())
    {
        m_malformed = true;
        m_at = static_cast<int>(m_size);
        return {};
    }
    std::span<const uint8_t> bytes(m_message.GetPayload() + m_at, length);
    m_at += static_cast<int>(length);
    return bytes;
}

// The view points into the message's buffer and must not outlive it.
std::string_view CSyncPayloadReader::BlockText()
{
    const auto bytes = Block();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

CSyncPayloadWriter::CSyncPayloadWriter(TerminalMonitorMsg& message, uint16_t code, uint16_t flags) : m_message(message)
{
    // The length stays 0 until Finish knows it.
    m_message.SetHeader(code, flags, 0);
}

CSyncPayloadWriter& CSyncPayloadWriter::U32(uint32_t value)
{
    m_at = m_message.PutInt32(static_cast<int32_t>(value), m_at);
    return *this;
}

CSyncPayloadWriter& CSyncPayloadWriter::U64(uint64_t value)
{
    m_at = m_message.PutInt64(static_cast<int64_t>(value), m_at);
    return *this;
}

CSyncPayloadWriter& CSyncPayloadWriter::Double(double value)
{
    m_at = m_message.PutDouble(value, m_at);
    return *this;
}

CSyncPayloadWriter& CSyncPayloadWriter::Text(std::string_view text)
{
    m_at = m_message.PutString(text, m_at);
    return *this;
}

CSyncPayloadWriter& CSyncPayloadWriter::TextList(const std::vector<std::string>& texts)
{
    m_at = m_message.PutStringArray(texts, m_at);
    return *this;
}

CSyncPayloadWriter& CSyncPayloadWriter::Block(std::string_view bytes)
{
    U32(static_cast<uint32_t>(bytes.size()));
    m_at = m_message.PutText(bytes, m_at);
    return *this;
}

CSyncPayloadWriter& CSyncPayloadWriter::FileBlock(int fd)
{
    struct stat status{};
    const int at = m_at + 4;
    // Bounding the size by INT_MAX - at keeps the sum within int; the room is reserved before any
    // byte is read.
    if (fstat(fd, &status) != 0 || status.st_size < 0 || status.st_size > INT_MAX - at || m_message.Reserve(at + static_cast<int>(status.st_size)) != 0)
    {
        m_unreadable = true;
        return *this;
    }
    const auto size = static_cast<size_t>(status.st_size);
    for (size_t done = 0; done < size;)
    {
        const ssize_t got = pread(fd, m_message.GetPayload() + at + done, size - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        // End of file before the measured size means the file shrank, so the block is given up.
        if (got <= 0)
        {
            m_unreadable = true;
            return *this;
        }
        done += static_cast<size_t>(got);
    }
    // Written into the 4 bytes left free before the content, then the position skips the content
    // already in place.
    U32(static_cast<uint32_t>(size));
    m_at = at + static_cast<int>(size);
    return *this;
}

bool CSyncPayloadWriter::Finish()
{
    m_message.SetLength(static_cast<uint32_t>(m_at));
    return !m_unreadable && !m_message.IsFailed();
}
