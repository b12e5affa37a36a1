/*
 * Decides whether a file must be kept from ordinary callers, by its name or by its leading bytes.
 * The descriptor variant and the in-memory one both try the name first and then share one
 * signature test, so the same bytes get the same verdict either way.
 */
#include "SecretFile.h"

#include "StringEx.h"
#include "platform/HeaderVfs.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Fifteen characters and the terminating zero fill the 16 bytes, so the zero is compared too.
constexpr char kSqliteHeader[16] = "SQLite format 3";
constexpr unsigned char kJournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
// The write-ahead log's magic, big-endian, with its last bit telling the checksum byte order.
constexpr unsigned char kWalMagic[3] = {0x37, 0x7f, 0x06};

bool StartsWith(const void* bytes, size_t size, const void* start, size_t length)
{
    return size >= length && std::memcmp(bytes, start, length) == 0;
}

bool IsOldConfigurationName(const std::string& name)
{
    const size_t slash = name.find_last_of("/\\");
    return EqualNoCase(slash == std::string::npos ? name : name.substr(slash + 1), "Corviskline.cfg");
}

}  // namespace

bool IsDatabaseFileStart(const void* bytes, size_t size)
{
    const auto* b = static_cast<const unsigned char*>(bytes);
    // The size test ahead of b[3] is strict, so a three-byte file is not read past its end.
    return StartsWith(b, size, kSqliteHeader, sizeof kSqliteHeader) ||
           StartsWith(b, size, kHeaderVfsFileHeader, sizeof kHeaderVfsFileHeader) ||
           StartsWith(b, size, kJournalMagic, sizeof kJournalMagic) ||
           (size > sizeof kWalMagic && StartsWith(b, size, kWalMagic, sizeof kWalMagic) &&
            (b[3] == 0x82 || b[3] == 0x83));
}

bool IsSecretFile(int fd, const std::string& name)
{
    if (IsOldConfigurationName(name)) return true;
    unsigned char start[16];
    ssize_t count;
    // pread leaves the descriptor's position alone, so the caller can still read from where it
    // was.
    do {
        count = ::pread(fd, start, sizeof start, 0);
    } while (count < 0 && errno == EINTR);
    return count < 0 || IsDatabaseFileStart(start, size_t(count));
}

bool IsSecretContent(const std::vector<uint8_t>& content, const std::string& name)
{
    return IsOldConfigurationName(name) || IsDatabaseFileStart(content.data(), content.size());
}
