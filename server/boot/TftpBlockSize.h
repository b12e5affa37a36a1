#pragma once
// The block size a transfer uses: what the client asked for, within what a DATA packet holds and
// what the serving adapter carries.
#include <cstdint>
#include <optional>
#include <string>

class CIpAdapterInfo;

// The requested size of a "blksize" value: nothing for a value that is not a decimal number or is
// below 8 (the request is then served as if it had not asked).
std::optional<int> ParseTftpBlockSize(const std::string& value);

// The largest block: MaxFirmwarePacketSize (never above 2044), and MTU - 68 of the adapter that
// owns localAddress when that is smaller and above 0. localAddress 0 (INADDR_ANY) bounds nothing.
int TftpBlockLimit(uint32_t maxFirmwarePacketSize, uint32_t localAddress, CIpAdapterInfo& adapters);
