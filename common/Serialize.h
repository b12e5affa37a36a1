#pragma once
// Growable little-endian byte buffer holding tagged records: a kind byte, a 32-bit id, then a
// value whose form follows the kind. Tables, table arrays, parameter lists and queries travel in it.
//
// Every read checks that its bytes lie inside the data and returns false (reading nothing) when
// they do not, so a cut-short or corrupt stream never makes a reader run past its end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CSerialize
{
public:
    // Record kinds.
    static constexpr uint8_t KindDWord = 1;   // 4-byte unsigned integer
    static constexpr uint8_t KindString = 2;  // 4-byte length n, then n bytes ending in a NUL
    static constexpr uint8_t KindDouble = 3;  // 8-byte IEEE-754 double
    static constexpr uint8_t KindQWord = 4;   // 8-byte integer
    static constexpr uint8_t KindNested = 5;  // no value: a nested structure follows
    static constexpr uint8_t KindEnd = 6;     // no value: end of the table or array
    static constexpr uint8_t KindData = 7;    // no value: a column's data follows

    static constexpr size_t HeaderSize = 5;
    // Sizes and offsets are 32-bit signed on the wire and in the format.
    static constexpr size_t MaxLength = 0x7FFFFFFF;

    CSerialize() = default;
    // Reads the caller's bytes in place; they must outlive the reads. The first write copies them.
    explicit CSerialize(std::string_view bytes);

    void SetGrowBy(size_t step) { m_growBy = step; }
    void EnsureSpace(size_t n);
    void SetCapacity(size_t n);
    // Adopts the bytes as the data (no copy); reading starts at readPosition.
    void Attach(std::string buffer, size_t readPosition = 0);
    // Hands the data over (no copy) and leaves the object empty.
    std::string Detach();

    std::string_view Data() const { return {Bytes(), m_length}; }
    size_t GetLength() const { return m_length; }
    size_t GetCapacity() const { return m_buffer.size(); }
    size_t GetReadPosition() const { return m_readPosition; }
    size_t Remaining() const { return m_length - m_readPosition; }

    int32_t GetVersion() const { return m_version; }
    int32_t GetSubVersion() const { return m_subVersion; }

    void WriteByte(uint8_t value);
    void WriteWord(uint16_t value);
    void WriteDWord(uint32_t value);
    void WriteQWord(uint64_t value);
    void WriteDouble(double value);
    void WriteBlock(std::string_view bytes);
    void WriteBytes(std::string_view bytes);
    void WriteHeader(uint32_t id, uint8_t kind);
    void WriteStringRecord(uint32_t id, std::string_view text);
    void WriteDWordRecord(uint32_t id, uint32_t value);
    void WriteQWordRecord(uint32_t id, uint64_t value);
    void WriteDoubleRecord(uint32_t id, double value);
    // The two bytes every structure begins with: format version 1, sub-version 0.
    void WriteVersion();

    bool SetReadPosition(size_t offset);
    bool ReadByte(uint8_t& value);
    bool ReadWord(uint16_t& value);
    bool ReadDWord(uint32_t& value);
    bool ReadQWord(uint64_t& value);
    bool ReadDouble(double& value);
    // A 4-byte length n and the n bytes after it, as a view into the buffer.
    bool ReadBlock(std::string_view& bytes);
    // A block used as a zero-terminated text: the bytes before its first NUL.
    bool ReadText(std::string_view& text);
    bool ReadBytes(void* destination, size_t n);
    bool ReadHeader(uint32_t& id, uint8_t& kind);
    // Reads the two leading bytes into the version fields.
    bool ReadVersion();

private:
    const char* Bytes() const { return m_external ? m_external : m_buffer.data(); }
    char* Reserve(size_t n);
    bool Take(size_t n, const char*& at);
    template <typename T> void WriteLittleEndian(T value);
    template <typename T> bool ReadLittleEndian(T& value);

    std::string m_buffer;                // owned storage; its size is the capacity
    const char* m_external = nullptr;    // caller's bytes being read in place
    size_t m_readPosition = 0;
    size_t m_growBy = 2048;
    size_t m_length = 0;
    int32_t m_version = 0;
    int32_t m_subVersion = 0;
};
