/*
 * Moves integers and zero-terminated texts between a stdio file and memory, throwing
 * CDBStreamError when an item cannot be moved whole. The reader measures the bytes left once, at
 * construction, and its methods subtract from that figure, so a count is judged before the caller
 * allocates. The write functions keep no state and produce the layout that readInt and readString
 * take back.
 */
#include "DBStream.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

[[noreturn]] void Fail(std::FILE* file, const char* what)
{
    // A short read without a stream error is a plain end of file, which sets no errno, so ENODATA
    // is reported.
    throw CDBStreamError(std::ferror(file) ? uint32_t(errno) : uint32_t(ENODATA), what);
}

}  // namespace

CDBStreamReader::CDBStreamReader(std::FILE* file) : m_file(file)
{
    struct stat st {};
    const long pos = std::ftell(file);
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode) || pos < 0)
        throw CDBStreamError(EINVAL, "table stream is not a seekable file");
    m_left = st.st_size > pos ? uint64_t(st.st_size - pos) : 0;
}

int32_t CDBStreamReader::readInt()
{
    unsigned char b[4];
    if (std::fread(b, 1, 4, m_file) != 4) Fail(m_file, "table stream ends inside an integer");
    // The file may have grown since it was measured, so the figure stops at zero instead of
    // wrapping round.
    m_left = m_left >= 4 ? m_left - 4 : 0;
    return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

std::string CDBStreamReader::readString()
{
    std::string text;
    for (;;) {
        const int c = std::getc(m_file);
        if (c == EOF) Fail(m_file, "table stream ends inside a string");
        if (m_left) --m_left;
        if (c == 0) return text;
        text.push_back(char(c));
    }
}

int32_t CDBStreamReader::readCount(uint64_t bytesPerItem)
{
    const int32_t count = readInt();
    if (count < 0) throw CDBStreamError(EINVAL, "negative count in table stream");
    // With 10 bytes left, a count of 3 at 4 bytes each asks for 12 and fails; the count's own 4
    // bytes are already deducted.
    if (uint64_t(count) * bytesPerItem > m_left)
        throw CDBStreamError(ENODATA, "count in table stream exceeds the bytes left");
    return count;
}

void CDBStreamReader::reserve(uint64_t bytes)
{
    if (bytes > m_left) throw CDBStreamError(ENODATA, "count in table stream exceeds the bytes left");
    m_left -= bytes;
}

void WriteStreamInt(std::FILE* file, int32_t value)
{
    const uint32_t v = uint32_t(value);
    const unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    if (std::fwrite(b, 1, 4, file) != 4) throw CDBStreamError(uint32_t(errno), "cannot write table stream");
}

void WriteStreamString(std::FILE* file, const std::string& text)
{
    // The terminator ends a text, so a text holding a zero byte is written up to it.
    const size_t length = std::strlen(text.c_str()) + 1;
    if (std::fwrite(text.c_str(), 1, length, file) != length)
        throw CDBStreamError(uint32_t(errno), "cannot write table stream");
}
