#pragma once
// TFTP datagrams: the read request the listeners receive and the packets the servers send. All
// 16-bit fields are big-endian; texts end with a NUL.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum TftpOpcode : uint16_t
{
    TFTP_RRQ = 1,
    TFTP_WRQ = 2,
    TFTP_DATA = 3,
    TFTP_ACK = 4,
    TFTP_ERROR = 5,
    TFTP_OACK = 6,
};

constexpr int kTftpDefaultBlockSize = 512;
// A DATA packet is built in 2048 bytes: 4 of header, at most 2044 of data.
constexpr int kTftpMaxBlockSize = 2044;
constexpr size_t kTftpRequestBytes = 1024;

// How long the texts of a request may be; a longer one makes the request illegal.
struct TftpRequestLimits
{
    size_t mode = 15;
    size_t optionName = 55;
    size_t optionValue = 55;
};

struct TftpRequestFields
{
    uint16_t opcode = 0;
    std::string fileName;
    std::string mode;
    // In request order, as sent.
    std::vector<std::pair<std::string, std::string>> options;
};

// The opcode of any datagram, 0 when it has less than two bytes.
uint16_t TftpOpcodeOf(const uint8_t* bytes, size_t size);

// A read or write request: false when the name or the mode is not NUL-ended, a text is longer
// than the limits, or the last option lacks its NUL-ended value.
bool ParseTftpRequest(const uint8_t* bytes, size_t size, const TftpRequestLimits& limits, TftpRequestFields& fields);

// An ACK's block number; false for any other packet.
bool ParseTftpAck(const uint8_t* bytes, size_t size, uint16_t& block);

std::vector<uint8_t> BuildTftpError(uint16_t code, const std::string& message);
std::vector<uint8_t> BuildTftpOack(const std::vector<std::pair<std::string, std::string>>& pairs);
// The header of a DATA packet of size bytes in a reused buffer; returns where its data goes.
uint8_t* StartTftpData(uint16_t block, size_t size, std::vector<uint8_t>& packet);
