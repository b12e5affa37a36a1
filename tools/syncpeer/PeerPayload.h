#pragma once
// Payload items of the partner-server messages, written and read from the protocol tables:
// u32 big-endian, u64 and double as 8 little-endian bytes, texts with a NUL, text lists with a
// u32 count, blocks with a u32 length.
#include "SimCodec.h"

#include <string>
#include <string_view>
#include <vector>

namespace syncpeer {

using termsim::Bytes;

class CPeerPayload
{
public:
    CPeerPayload& U32(uint32_t value);
    CPeerPayload& U64(uint64_t value);
    CPeerPayload& Double(double value);
    CPeerPayload& Text(std::string_view text);
    CPeerPayload& TextList(const std::vector<std::string>& texts);
    CPeerPayload& Block(const Bytes& bytes);
    CPeerPayload& Block(std::string_view bytes);
    CPeerPayload& Raw(const Bytes& bytes);
    const Bytes& Get() const { return m_bytes; }

private:
    Bytes m_bytes;
};

// Reads what the server sent; `ok` turns false once an item runs past the end.
class CPeerReader
{
public:
    explicit CPeerReader(const Bytes& bytes) : m_bytes(bytes) {}
    uint32_t U32();
    uint64_t U64();
    double Double();
    std::string Text();
    Bytes Block();
    bool ok = true;
    size_t Left() const { return m_bytes.size() - m_at; }

private:
    bool Take(size_t n, const uint8_t*& at);

    const Bytes& m_bytes;
    size_t m_at = 0;
};

}  // namespace syncpeer
