/*
 * Translates between TFTP packets and their fields, working on bytes alone, without sockets or
 * shared state. Requests are read by TakeText, which moves one position through the NUL-ended
 * texts, and packets are built by appending to a vector. Malformed input makes the parsers return
 * false.
 */
#include "TftpPacket.h"

#include <cstring>

namespace {

void PutU16(std::vector<uint8_t>& packet, uint16_t value)
{
    // High byte first, as TFTP wants: 258 goes out as 1, 2.
    packet.push_back(uint8_t(value >> 8));
    packet.push_back(uint8_t(value));
}

void PutText(std::vector<uint8_t>& packet, const std::string& text)
{
    packet.insert(packet.end(), text.begin(), text.end());
    packet.push_back(0);
}

// The NUL-ended text at pos, moving pos past its NUL; false when no NUL follows or it is too long.
bool TakeText(const uint8_t* bytes, size_t size, size_t& pos, size_t limit, std::string& text)
{
    // pos may equal size but not pass it; with no bytes left nothing is found, and the text counts
    // as missing.
    const void* end = std::memchr(bytes + pos, 0, size - pos);
    if (!end) return false;
    const size_t length = size_t(static_cast<const uint8_t*>(end) - (bytes + pos));
    if (length > limit) return false;
    text.assign(reinterpret_cast<const char*>(bytes + pos), length);
    pos += length + 1;
    return true;
}

}  // namespace

uint16_t TftpOpcodeOf(const uint8_t* bytes, size_t size)
{
    // 0 is no TFTP opcode, so a datagram too short to have one matches none.
    return size < 2 ? 0 : uint16_t(bytes[0] << 8 | bytes[1]);
}

bool ParseTftpRequest(const uint8_t* bytes, size_t size, const TftpRequestLimits& limits, TftpRequestFields& fields)
{
    fields = {};
    if (size < 2) return false;
    // Stored without a check: whether this is a request to serve is for the caller to decide.
    fields.opcode = TftpOpcodeOf(bytes, size);
    size_t pos = 2;
    // The name is bounded by the datagram itself.
    if (!TakeText(bytes, size, pos, size, fields.fileName) || !TakeText(bytes, size, pos, limits.mode, fields.mode))
        return false;
    while (pos < size) {
        std::string name, value;
        // A name needs its value: a datagram that ends right after "blksize" and its NUL is
        // refused as a whole.
        if (!TakeText(bytes, size, pos, limits.optionName, name) || pos >= size ||
            !TakeText(bytes, size, pos, limits.optionValue, value))
            return false;
        // Kept in the order sent, repeated names included.
        fields.options.emplace_back(std::move(name), std::move(value));
    }
    return true;
}

bool ParseTftpAck(const uint8_t* bytes, size_t size, uint16_t& block)
{
    // Bytes beyond the fourth are ignored.
    if (size < 4 || TftpOpcodeOf(bytes, size) != TFTP_ACK) return false;
    block = uint16_t(bytes[2] << 8 | bytes[3]);
    return true;
}

std::vector<uint8_t> BuildTftpError(uint16_t code, const std::string& message)
{
    std::vector<uint8_t> packet;
    PutU16(packet, TFTP_ERROR);
    PutU16(packet, code);
    PutText(packet, message);
    return packet;
}

std::vector<uint8_t> BuildTftpOack(const std::vector<std::pair<std::string, std::string>>& pairs)
{
    std::vector<uint8_t> packet;
    PutU16(packet, TFTP_OACK);
    for (const auto& [name, value] : pairs) {
        PutText(packet, name);
        PutText(packet, value);
    }
    return packet;
}

// The caller writes size bytes at the returned pointer, which holds only until the vector is next
// resized. Reusing one vector for many blocks spares allocations, since clear keeps its memory.
// Size 0 gives a packet of the header alone, with nothing to write.
uint8_t* StartTftpData(uint16_t block, size_t size, std::vector<uint8_t>& packet)
{
    packet.clear();
    PutU16(packet, TFTP_DATA);
    PutU16(packet, block);
    packet.resize(4 + size);
    return packet.data() + 4;
}
