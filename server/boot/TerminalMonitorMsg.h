#pragma once
// One framed message of port 2031 and the buffer it is built and read in. Every storage block has
// 8 spare bytes (where the envelope header goes, so an enveloped message leaves in one piece), the
// 8-byte header (code, flags, payload length, big-endian), then the payload.
#include "MessageBlockAllocator.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TerminalMonitorMsg
{
public:
    static constexpr int kSpareSize = 8;
    static constexpr int kHeaderSize = 8;
    static constexpr int kInlinePayload = 16;

    explicit TerminalMonitorMsg(int payloadSize = 0);
    virtual ~TerminalMonitorMsg() = default;
    TerminalMonitorMsg(const TerminalMonitorMsg& other);
    TerminalMonitorMsg& operator=(const TerminalMonitorMsg& other);

    // Starts an outgoing message: Allocate(length), header fields, partial-send count and faults cleared.
    int SetHeader(uint16_t code, uint16_t flags, uint32_t length);
    uint16_t GetCode() const;
    uint16_t GetFlags() const;
    uint32_t GetLength() const;
    void SetLength(uint32_t length);
    void SetFlags(uint16_t flags);
    uint32_t GetMessageSize() const { return GetLength() + kHeaderSize; }

    // 0, or -1 when no block could be had.
    int Reserve(int n);
    int Allocate(int n);
    int Grow(int n);
    int GetCapacity() const { return m_capacity; }

    // A writer whose growth failed wrote nothing; the sockets refuse to send such a message.
    bool IsFailed() const { return m_failed; }
    // Not failed, and the header announces no more payload than the block holds.
    bool IsSendable() const { return !m_failed && GetLength() <= static_cast<uint32_t>(m_capacity > 0 ? m_capacity : 0); }
    // A counted string or string list announced more than the payload holds.
    bool HasReadFault() const { return m_readFault; }
    // A received message starts without faults.
    void ClearFaults();

    // Writers: the position after the item, or the position given when the block could not grow.
    int PutBytes(const void* source, int position, int n);
    int PutText(std::string_view text, int position);
    int PutString(std::string_view text, int position);
    int PutInt32(int32_t value, int position);
    int PutInt64(int64_t value, int position);
    int PutDouble(double value, int position);
    int PutCountedString(std::string_view text, int position);
    int PutStrings(const std::vector<std::string>& list, int position);
    int PutStringArray(const std::vector<std::string>& list, int position);

    // Readers never pass the payload end; a numeric item cut by the end reads its missing bytes as 0.
    int GetBytes(void* destination, int& position, int n) const;
    int32_t GetInt32(int& position) const;
    int64_t GetInt64(int& position) const;
    double GetDouble(int& position) const;
    std::string GetString(int& position, bool trim) const;
    // A count above the bytes left gives the bytes left and marks a read fault.
    std::string GetCountedString(int& position, bool trim);
    // A count above the bytes left reads nothing and marks a read fault.
    void GetStrings(std::vector<std::string>& list, int& position, int count);
    void GetStringArray(std::vector<std::string>& list, int& position);
    std::string GetPayloadString(bool trim) const;

    void IncrementPartialCount() { ++m_partialCount; }
    int GetPartialCount() const { return m_partialCount; }

    // The block's three regions, for the sockets.
    uint8_t* GetSpare() { return Block(); }
    uint8_t* GetHeader() { return Block() + kSpareSize; }
    const uint8_t* GetHeader() const { return Block() + kSpareSize; }
    uint8_t* GetPayload() { return Block() + kSpareSize + kHeaderSize; }
    const uint8_t* GetPayload() const { return Block() + kSpareSize + kHeaderSize; }

private:
    uint8_t* Block() { return m_heap.empty() ? m_inline : m_heap.data(); }
    const uint8_t* Block() const { return m_heap.empty() ? m_inline : m_heap.data(); }
    // The heap block at that size, new bytes zero; throws std::bad_alloc.
    void ResizeHeap(size_t bytes);
    // The readable end: the header's length, never past the block.
    int PayloadEnd() const;
    // Grow for a write of n bytes at position; false (and the message failed) when impossible.
    bool MakeRoom(int position, int n);

    uint8_t m_inline[kSpareSize + kHeaderSize + kInlinePayload] = {};
    std::vector<uint8_t, MessageBlockAllocator<uint8_t>> m_heap;
    int m_capacity = kInlinePayload;
    int m_smallRequests = 0;
    int m_partialCount = 0;
    bool m_failed = false;
    bool m_readFault = false;
};
