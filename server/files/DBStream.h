#pragma once
// The byte stream of the text-table database: 32-bit little-endian integers and zero-terminated
// 8-bit strings, back to back.
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

// A stream item could not be moved whole; code() is the system error number.
class CDBStreamError : public std::runtime_error {
public:
    CDBStreamError(uint32_t code, const std::string& what) : std::runtime_error(what), m_code(code) {}
    uint32_t code() const { return m_code; }

private:
    uint32_t m_code;
};

// Reads items from the current position of an open file. It knows how many bytes are left, so a
// count that announces more items than the file can hold fails before anything is allocated.
class CDBStreamReader {
public:
    explicit CDBStreamReader(std::FILE* file);
    int32_t readInt();
    std::string readString();
    // A count read from the stream, each of whose items takes at least bytesPerItem bytes.
    int32_t readCount(uint64_t bytesPerItem);
    // Counts items that take no bytes against what is left, so that their counts cannot add up
    // past the file either; a count beyond it fails.
    void reserve(uint64_t bytes);

private:
    std::FILE* m_file;
    uint64_t m_left;
};

void WriteStreamInt(std::FILE* file, int32_t value);
void WriteStreamString(std::FILE* file, const std::string& text);
