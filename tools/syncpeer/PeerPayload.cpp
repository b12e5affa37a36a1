#include "PeerPayload.h"

#include <cstring>

namespace syncpeer {

CPeerPayload& CPeerPayload::U32(uint32_t value)
{
    termsim::AppendBigEndian32(m_bytes, value);
    return *this;
}

CPeerPayload& CPeerPayload::U64(uint64_t value)
{
    for (int i = 0; i < 8; ++i) m_bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return *this;
}

CPeerPayload& CPeerPayload::Double(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return U64(bits);
}

CPeerPayload& CPeerPayload::Text(std::string_view text)
{
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    m_bytes.push_back(0);
    return *this;
}

CPeerPayload& CPeerPayload::TextList(const std::vector<std::string>& texts)
{
    U32(static_cast<uint32_t>(texts.size()));
    for (const auto& text : texts) Text(text);
    return *this;
}

CPeerPayload& CPeerPayload::Block(const Bytes& bytes)
{
    U32(static_cast<uint32_t>(bytes.size()));
    return Raw(bytes);
}

CPeerPayload& CPeerPayload::Block(std::string_view bytes)
{
    return Block(Bytes(bytes.begin(), bytes.end()));
}

CPeerPayload& CPeerPayload::Raw(const Bytes& bytes)
{
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

bool CPeerReader::Take(size_t n, const uint8_t*& at)
{
    if (Left() < n)
    {
        ok = false;
        m_at = m_bytes.size();
        return false;
    }
    at = m_bytes.data() + m_at;
    m_at += n;
    return true;
}

uint32_t CPeerReader::U32()
{
    const uint8_t* at = nullptr;
    return Take(4, at) ? termsim::ReadBigEndian32(at) : 0;
}

uint64_t CPeerReader::U64()
{
    const uint8_t* at = nullptr;
    if (!Take(8, at)) return 0;
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | at[i];
    return value;
}

double CPeerReader::Double()
{
    const uint64_t bits = U64();
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string CPeerReader::Text()
{
    const auto* start = reinterpret_cast<const char*>(m_bytes.data() + m_at);
    const auto* nul = static_cast<const char*>(std::memchr(start, 0, Left()));
    if (!nul)
    {
        ok = false;
        m_at = m_bytes.size();
        return {};
    }
    std::string text(start, nul);
    m_at += text.size() + 1;
    return text;
}

Bytes CPeerReader::Block()
{
    const uint32_t n = U32();
    const uint8_t* at = nullptr;
    if (!Take(n, at)) return {};
    return Bytes(at, at + n);
}

}  // namespace syncpeer
