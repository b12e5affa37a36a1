#include "Serialize.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

CSerialize::CSerialize(std::string_view bytes)
    : m_external(bytes.data()), m_length(bytes.size())
{
    if (bytes.size() > MaxLength) throw std::length_error("stream over 2 GiB");
}

char* CSerialize::Reserve(size_t n)
{
    if (m_external) {
        m_buffer.assign(m_external, m_length);
        m_external = nullptr;
    }
    if (n > MaxLength - m_length) throw std::length_error("stream over 2 GiB");
    EnsureSpace(n);
    char* at = m_buffer.data() + m_length;
    m_length += n;
    return at;
}

void CSerialize::EnsureSpace(size_t n)
{
    if (m_length + n >= m_buffer.size()) m_buffer.resize(m_buffer.size() + std::max(m_growBy, n));
}

void CSerialize::SetCapacity(size_t n)
{
    if (m_external) Reserve(0);
    // Never below the data, which would lose written bytes.
    m_buffer.resize(std::max({n, m_growBy, m_length}));
}

void CSerialize::Attach(std::string buffer, size_t readPosition)
{
    if (buffer.size() > MaxLength) throw std::length_error("stream over 2 GiB");
    m_external = nullptr;
    m_length = buffer.size();
    m_buffer = std::move(buffer);
    m_buffer.resize(m_buffer.capacity());
    m_readPosition = std::min(readPosition, m_length);
}

std::string CSerialize::Detach()
{
    std::string out = m_external ? std::string(m_external, m_length) : std::move(m_buffer);
    out.resize(m_length);
    m_buffer = std::string();
    m_external = nullptr;
    m_length = 0;
    m_readPosition = 0;
    return out;
}

template <typename T> void CSerialize::WriteLittleEndian(T value)
{
    char* at = Reserve(sizeof(T));
    for (size_t i = 0; i < sizeof(T); ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void CSerialize::WriteByte(uint8_t value) { WriteLittleEndian(value); }
void CSerialize::WriteWord(uint16_t value) { WriteLittleEndian(value); }
void CSerialize::WriteDWord(uint32_t value) { WriteLittleEndian(value); }
void CSerialize::WriteQWord(uint64_t value) { WriteLittleEndian(value); }
void CSerialize::WriteDouble(double value) { WriteLittleEndian(std::bit_cast<uint64_t>(value)); }

void CSerialize::WriteBlock(std::string_view bytes)
{
    if (bytes.size() > MaxLength) throw std::length_error("stream over 2 GiB");
    WriteDWord(static_cast<uint32_t>(bytes.size()));
    WriteBytes(bytes);
}

void CSerialize::WriteBytes(std::string_view bytes)
{
    if (bytes.empty()) return;
    std::memcpy(Reserve(bytes.size()), bytes.data(), bytes.size());
}

void CSerialize::WriteHeader(uint32_t id, uint8_t kind)
{
    WriteByte(kind);
    WriteDWord(id);
}

void CSerialize::WriteStringRecord(uint32_t id, std::string_view text)
{
    // Texts are zero-terminated throughout: a text holding a NUL ends there.
    text = text.substr(0, text.find('\0'));
    if (text.size() >= MaxLength) throw std::length_error("stream over 2 GiB");
    WriteHeader(id, KindString);
    WriteDWord(static_cast<uint32_t>(text.size() + 1));
    WriteBytes(text);
    WriteByte(0);
}

void CSerialize::WriteDWordRecord(uint32_t id, uint32_t value)
{
    WriteHeader(id, KindDWord);
    WriteDWord(value);
}

void CSerialize::WriteQWordRecord(uint32_t id, uint64_t value)
{
    WriteHeader(id, KindQWord);
    WriteQWord(value);
}

void CSerialize::WriteDoubleRecord(uint32_t id, double value)
{
    WriteHeader(id, KindDouble);
    WriteDouble(value);
}

void CSerialize::WriteVersion()
{
    WriteByte(1);
    WriteByte(0);
    m_version = 1;
    m_subVersion = 0;
}

bool CSerialize::SetReadPosition(size_t offset)
{
    if (offset > m_length) return false;
    m_readPosition = offset;
    return true;
}

bool CSerialize::Take(size_t n, const char*& at)
{
    if (n > Remaining()) return false;
    at = Bytes() + m_readPosition;
    m_readPosition += n;
    return true;
}

template <typename T> bool CSerialize::ReadLittleEndian(T& value)
{
    const char* at = nullptr;
    if (!Take(sizeof(T), at)) return false;
    T result = 0;
    for (size_t i = 0; i < sizeof(T); ++i) result |= static_cast<T>(static_cast<T>(static_cast<uint8_t>(at[i])) << (8 * i));
    value = result;
    return true;
}

bool CSerialize::ReadByte(uint8_t& value) { return ReadLittleEndian(value); }
bool CSerialize::ReadWord(uint16_t& value) { return ReadLittleEndian(value); }
bool CSerialize::ReadDWord(uint32_t& value) { return ReadLittleEndian(value); }
bool CSerialize::ReadQWord(uint64_t& value) { return ReadLittleEndian(value); }

bool CSerialize::ReadDouble(double& value)
{
    uint64_t bits = 0;
    if (!ReadQWord(bits)) return false;
    value = std::bit_cast<double>(bits);
    return true;
}

bool CSerialize::ReadBlock(std::string_view& bytes)
{
    const size_t start = m_readPosition;
    uint32_t n = 0;
    const char* at = nullptr;
    if (!ReadDWord(n) || !Take(n, at)) {
        m_readPosition = start;
        return false;
    }
    bytes = std::string_view(at, n);
    return true;
}

bool CSerialize::ReadText(std::string_view& text)
{
    std::string_view block;
    if (!ReadBlock(block)) return false;
    text = block.substr(0, block.find('\0'));
    return true;
}

bool CSerialize::ReadBytes(void* destination, size_t n)
{
    const char* at = nullptr;
    if (!Take(n, at)) return false;
    if (n > 0) std::memcpy(destination, at, n);
    return true;
}

bool CSerialize::ReadHeader(uint32_t& id, uint8_t& kind)
{
    if (Remaining() < HeaderSize) return false;
    return ReadByte(kind) && ReadDWord(id);
}

bool CSerialize::ReadVersion()
{
    uint8_t version = 0;
    uint8_t subVersion = 0;
    if (Remaining() < 2) return false;
    ReadByte(version);
    ReadByte(subVersion);
    m_version = version;
    m_subVersion = subVersion;
    return true;
}
