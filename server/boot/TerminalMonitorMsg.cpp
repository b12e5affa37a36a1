/*
 * Builds and reads one framed message in a single block. A builder calls SetHeader, which sizes
 * the block and clears the faults, then passes each writer the position the last one returned.
 * Writers extend the block through MakeRoom, and readers stop at PayloadEnd. The block is the
 * inline array while m_heap is empty and the heap vector otherwise, so pointers from GetHeader or
 * GetPayload must be taken again after a call that may allocate. Failed growth stays recorded in
 * m_failed, so a chain of writes can be checked once at its end.
 */
#include "TerminalMonitorMsg.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace {

// Largest payload capacity whose block size still fits a signed 32-bit count.
constexpr int kMaxCapacity = INT_MAX - 64;
constexpr int kMinHeapCapacity = 128;
constexpr int kSmallRequestLimit = 16;

void PutBigEndian16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

void PutBigEndian32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

uint32_t GetBigEndian32(const uint8_t* at)
{
    // The bytes are widened first: shifted as a signed int, a first byte of 0x80 or more would
    // reach the sign bit.
    return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
}

void PutLittleEndian64(uint8_t* at, uint64_t value)
{
    for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetLittleEndian64(const uint8_t* at)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | at[i];
    return value;
}

std::string TrimRight(std::string text)
{
    const auto last = text.find_last_not_of(" \t\n\v\f\r");
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

}  // namespace

TerminalMonitorMsg::TerminalMonitorMsg(int payloadSize)
{
    Allocate(payloadSize);
}

TerminalMonitorMsg::TerminalMonitorMsg(const TerminalMonitorMsg& other) : TerminalMonitorMsg(0)
{
    *this = other;
}

TerminalMonitorMsg& TerminalMonitorMsg::operator=(const TerminalMonitorMsg& other)
{
    if (this == &other) return *this;
    if (Allocate(other.m_capacity) != 0)
    {
        m_failed = true;
        return *this;
    }
    std::memcpy(GetHeader(), other.GetHeader(), kHeaderSize);
    std::memcpy(GetPayload(), other.GetPayload(), static_cast<size_t>(other.m_capacity));
    // Allocate may have kept a larger block. Taking the other's capacity puts the bytes that were
    // not copied, left from the old payload, out of reach.
    m_capacity = other.m_capacity;
    m_smallRequests = other.m_smallRequests;
    m_partialCount = other.m_partialCount;
    m_failed = other.m_failed;
    m_readFault = other.m_readFault;
    return *this;
}

int TerminalMonitorMsg::SetHeader(uint16_t code, uint16_t flags, uint32_t length)
{
    m_failed = false;
    m_readFault = false;
    // The length is compared while still unsigned; cast first, a length from 2^31 up would turn
    // negative.
    const int result = length > static_cast<uint32_t>(kMaxCapacity) ? -1 : Allocate(static_cast<int>(length));
    if (result != 0) m_failed = true;
    uint8_t* header = GetHeader();
    PutBigEndian16(header, code);
    PutBigEndian16(header + 2, flags);
    PutBigEndian32(header + 4, length);
    m_partialCount = 0;
    return result;
}

uint16_t TerminalMonitorMsg::GetCode() const
{
    return static_cast<uint16_t>(GetHeader()[0] << 8 | GetHeader()[1]);
}

uint16_t TerminalMonitorMsg::GetFlags() const
{
    return static_cast<uint16_t>(GetHeader()[2] << 8 | GetHeader()[3]);
}

uint32_t TerminalMonitorMsg::GetLength() const
{
    return GetBigEndian32(GetHeader() + 4);
}

void TerminalMonitorMsg::SetLength(uint32_t length)
{
    PutBigEndian32(GetHeader() + 4, length);
}

void TerminalMonitorMsg::SetFlags(uint16_t flags)
{
    PutBigEndian16(GetHeader() + 2, flags);
}

void TerminalMonitorMsg::ClearFaults()
{
    m_failed = false;
    m_readFault = false;
}

int TerminalMonitorMsg::Reserve(int n)
{
    return n > m_capacity ? Grow(n) : 0;
}

// Sizes the block for a new payload; a replaced block keeps the header but not the old payload.
// Requests below half the capacity are tolerated 16 times and the 17th halves it: at capacity
// 1000, sixteen requests for 100 change nothing and the next one sets 500. A request for half or
// more does not reset the count, replacing the block does.
int TerminalMonitorMsg::Allocate(int n)
{
    if (n < 0 || n > kMaxCapacity) return -1;
    int size = n;
    if (n <= m_capacity)
    {
        if (n >= m_capacity / 2) return 0;
        if (++m_smallRequests <= kSmallRequestLimit) return 0;
        size = m_capacity / 2;
    }
    m_smallRequests = 0;
    // Saved because emptying m_heap makes GetHeader point into the inline array.
    uint8_t header[kHeaderSize];
    std::memcpy(header, GetHeader(), kHeaderSize);
    m_heap = {};
    m_capacity = kInlinePayload;
    int result = 0;
    if (size > kInlinePayload)
    {
        const int capacity = std::max(size, kMinHeapCapacity);
        try
        {
            ResizeHeap(static_cast<size_t>(capacity) + kSpareSize + kHeaderSize);
            m_capacity = capacity;
        }
        catch (const std::bad_alloc&)
        {
            m_capacity = 0;
            result = -1;
        }
    }
    std::memcpy(GetHeader(), header, kHeaderSize);
    return result;
}

void TerminalMonitorMsg::ResizeHeap(size_t bytes)
{
    // A resize within the vector's spare room keeps the address, and its tail may hold bytes of an
    // earlier payload, so that tail is zeroed whatever its size.
    const size_t old = m_heap.size();
    const uint8_t* before = m_heap.data();
    m_heap.resize(bytes);
    // A block freshly mapped is zero already; writing it again costs as much as the copy into it.
    const bool mapped = bytes >= MessageBlockAllocator<uint8_t>::kMappedBytes && m_heap.data() != before;
    if (bytes > old && !mapped) std::memset(m_heap.data() + old, 0, bytes - old);
}

// Unlike Allocate, this keeps the payload. Capacity rises by at least 128 until the maximum is
// near: from 16, a need of 20 gives 144 and a need of 1000 gives 1000. The 64-bit sum cannot
// overflow close to the limit.
int TerminalMonitorMsg::Grow(int n)
{
    if (n <= m_capacity) return 0;
    if (n > kMaxCapacity) return -1;
    const int capacity = static_cast<int>(std::min<int64_t>(std::max<int64_t>(n, int64_t{m_capacity} + kMinHeapCapacity), kMaxCapacity));
    if (m_heap.empty())
    {
        // Allocate leaves the inline bytes in place, so the old payload is copied from there.
        const int kept = std::min(m_capacity, kInlinePayload);
        if (Allocate(capacity) != 0) return -1;
        std::memcpy(GetPayload(), m_inline + kSpareSize + kHeaderSize, static_cast<size_t>(kept));
        return 0;
    }
    try
    {
        ResizeHeap(static_cast<size_t>(capacity) + kSpareSize + kHeaderSize);
    }
    catch (const std::bad_alloc&)
    {
        // A resize that throws leaves the vector as it was, so block, payload and capacity still
        // agree.
        return -1;
    }
    m_capacity = capacity;
    return 0;
}

int TerminalMonitorMsg::PayloadEnd() const
{
    // A header announcing 100 bytes over a capacity of 16 gives 16. The comparison is unsigned, so
    // a huge length cannot pass as a negative one.
    return static_cast<int>(std::min<uint32_t>(GetLength(), static_cast<uint32_t>(std::max(m_capacity, 0))));
}

bool TerminalMonitorMsg::MakeRoom(int position, int n)
{
    // The order matters: the 64-bit sum is checked before position + n is formed as an int for
    // Grow, where it could otherwise overflow.
    if (position < 0 || n < 0 || int64_t{position} + n > kMaxCapacity || Grow(position + n) != 0)
    {
        m_failed = true;
        return false;
    }
    return true;
}

int TerminalMonitorMsg::PutBytes(const void* source, int position, int n)
{
    // An empty item succeeds without growing the block or touching source, which may be null for
    // an empty view.
    if (n == 0) return position;
    if (!MakeRoom(position, n)) return position;
    std::memcpy(GetPayload() + position, source, static_cast<size_t>(n));
    return position + n;
}

int TerminalMonitorMsg::PutText(std::string_view text, int position)
{
    if (text.size() > static_cast<size_t>(kMaxCapacity))
    {
        m_failed = true;
        return position;
    }
    return PutBytes(text.data(), position, static_cast<int>(text.size()));
}

int TerminalMonitorMsg::PutString(std::string_view text, int position)
{
    const int end = PutText(text, position);
    // PutText returns the start position when it failed, so no NUL is written then. Empty text
    // passes this test and becomes a lone NUL.
    if (end != position + static_cast<int>(text.size())) return position;
    const char nul = '\0';
    return PutBytes(&nul, end, 1);
}

int TerminalMonitorMsg::PutInt32(int32_t value, int position)
{
    uint8_t bytes[4];
    PutBigEndian32(bytes, static_cast<uint32_t>(value));
    return PutBytes(bytes, position, 4);
}

int TerminalMonitorMsg::PutInt64(int64_t value, int position)
{
    uint8_t bytes[8];
    // 64-bit items go low byte first, unlike the header and 32-bit items: 1 is 01 00 00 00 00 00
    // 00 00 here but 00 00 00 01 from PutInt32.
    PutLittleEndian64(bytes, static_cast<uint64_t>(value));
    return PutBytes(bytes, position, 8);
}

int TerminalMonitorMsg::PutDouble(double value, int position)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    uint8_t bytes[8];
    PutLittleEndian64(bytes, bits);
    return PutBytes(bytes, position, 8);
}

int TerminalMonitorMsg::PutCountedString(std::string_view text, int position)
{
    const int start = position;
    position = PutInt32(static_cast<int32_t>(text.size()), position);
    // Without its count the text must not be written, or it would stand where the count belongs.
    if (position == start) return start;
    return PutText(text, position);
}

int TerminalMonitorMsg::PutStrings(const std::vector<std::string>& list, int position)
{
    for (const auto& text : list) position = PutString(text, position);
    return position;
}

int TerminalMonitorMsg::PutStringArray(const std::vector<std::string>& list, int position)
{
    return PutStrings(list, PutInt32(static_cast<int32_t>(list.size()), position));
}

int TerminalMonitorMsg::GetBytes(void* destination, int& position, int n) const
{
    const int end = PayloadEnd();
    if (n <= 0 || position < 0 || position >= end) return 0;
    n = std::min(n, end - position);
    std::memcpy(destination, GetPayload() + position, static_cast<size_t>(n));
    position += n;
    return n;
}

int32_t TerminalMonitorMsg::GetInt32(int& position) const
{
    // Zeroed because GetBytes may fill only a part: with just 00 01 left in the payload, the
    // result is 0x00010000, or 65536.
    uint8_t bytes[4] = {};
    GetBytes(bytes, position, 4);
    return static_cast<int32_t>(GetBigEndian32(bytes));
}

int64_t TerminalMonitorMsg::GetInt64(int& position) const
{
    uint8_t bytes[8] = {};
    GetBytes(bytes, position, 8);
    return static_cast<int64_t>(GetLittleEndian64(bytes));
}

double TerminalMonitorMsg::GetDouble(int& position) const
{
    uint8_t bytes[8] = {};
    GetBytes(bytes, position, 8);
    const uint64_t bits = GetLittleEndian64(bytes);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string TerminalMonitorMsg::GetString(int& position, bool trim) const
{
    const int end = PayloadEnd();
    if (position < 0 || position >= end) return {};
    const auto* start = reinterpret_cast<const char*>(GetPayload()) + position;
    const auto* nul = static_cast<const char*>(std::memchr(start, '\0', static_cast<size_t>(end - position)));
    const int length = nul ? static_cast<int>(nul - start) : end - position;
    std::string text(start, static_cast<size_t>(length));
    // Steps over the NUL. Text cut by the payload end leaves position one past it, which later
    // reads treat as the end: "ab", NUL, "c" gives "ab" at position 3, then "c" at 5.
    position += length + 1;
    return trim ? TrimRight(std::move(text)) : text;
}

std::string TerminalMonitorMsg::GetCountedString(int& position, bool trim)
{
    const int end = PayloadEnd();
    if (position < 0 || position >= end) return {};
    // Read as unsigned, a negative count becomes a huge one and falls under the same read fault as
    // any count above the bytes left.
    const auto count = static_cast<uint32_t>(GetInt32(position));
    const auto left = static_cast<uint32_t>(std::max(end - position, 0));
    if (count > left) m_readFault = true;
    const int length = static_cast<int>(std::min(count, left));
    std::string text(reinterpret_cast<const char*>(GetPayload()) + std::min(position, end), static_cast<size_t>(length));
    position += length;
    return trim ? TrimRight(std::move(text)) : text;
}

void TerminalMonitorMsg::GetStrings(std::vector<std::string>& list, int& position, int count)
{
    // Past the payload end GetString returns empty texts, so the list still gains count entries;
    // GetStringArray therefore checks its count first.
    for (int i = 0; i < count; ++i) list.push_back(GetString(position, false));
}

void TerminalMonitorMsg::GetStringArray(std::vector<std::string>& list, int& position)
{
    const int32_t count = GetInt32(position);
    // Every string takes at least its NUL, so a count above the bytes left cannot be true.
    if (count < 0 || count > std::max(PayloadEnd() - position, 0))
    {
        m_readFault = true;
        return;
    }
    GetStrings(list, position, count);
}

std::string TerminalMonitorMsg::GetPayloadString(bool trim) const
{
    int position = 0;
    return GetString(position, trim);
}
