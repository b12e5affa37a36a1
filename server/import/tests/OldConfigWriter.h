#pragma once
// Writes old configuration files from a table description, byte for byte as the old format has
// them: version, SHA-1 of the stream (OpenSSL, an oracle independent of the reader) as five
// little-endian words, then the table stream.
#include <openssl/sha.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

struct OldTable
{
    std::string name;
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
    // One per column; empty texts when left out.
    std::vector<std::string> defaults = {};
};

inline void AppendOldInt(std::string& out, int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

inline void AppendOldString(std::string& out, const std::string& text)
{
    out += text;
    out.push_back('\0');
}

inline std::string OldStreamBytes(const std::vector<OldTable>& tables)
{
    std::string out;
    AppendOldInt(out, static_cast<int32_t>(tables.size()));
    for (const OldTable& table : tables) {
        AppendOldString(out, table.name);
        AppendOldInt(out, static_cast<int32_t>(table.columns.size()));
        for (const std::string& column : table.columns) AppendOldString(out, column);
        for (size_t i = 0; i < table.columns.size(); ++i)
            AppendOldString(out, i < table.defaults.size() ? table.defaults[i] : std::string());
        AppendOldInt(out, static_cast<int32_t>(table.rows.size()));
        for (const auto& row : table.rows)
            for (size_t i = 0; i < table.columns.size(); ++i) AppendOldString(out, i < row.size() ? row[i] : "");
    }
    return out;
}

// The stored form of a SHA-1: the five words H0..H4, each least significant byte first.
inline std::string OldDigestBytes(const std::string& data)
{
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
    std::string out;
    for (int word = 0; word < 5; ++word)
        for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>(digest[word * 4 + i]));
    return out;
}

enum class OldDigest
{
    OverStream,     // as the format has it: the bytes from offset 24 on
    OverWholeFile,  // a wrong one: from offset 0
};

inline std::string OldConfigBytes(int32_t version, const std::vector<OldTable>& tables,
                                  OldDigest digest = OldDigest::OverStream)
{
    const std::string stream = OldStreamBytes(tables);
    std::string out;
    AppendOldInt(out, version);
    if (version <= 1) return out + stream;
    if (digest == OldDigest::OverStream) return out + OldDigestBytes(stream) + stream;
    std::string whole = out + std::string(20, '\0') + stream;
    return out + OldDigestBytes(whole) + stream;
}

// Puts the right digest into bytes that hold a version above 1 and at least the digest's room.
inline void FixOldDigest(std::string& bytes)
{
    if (bytes.size() < 24) return;
    bytes.replace(4, 20, OldDigestBytes(bytes.substr(24)));
}

inline void WriteOldConfig(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
