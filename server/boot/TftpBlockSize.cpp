/*
 * Reads the client's wish and works out the ceiling separately: ParseTftpBlockSize sets no upper
 * bound of its own, so its result still has to be held to TftpBlockLimit.
 */
#include "TftpBlockSize.h"

#include "IpAdapterInfo.h"
#include "TftpPacket.h"

#include <algorithm>
#include <cstdint>

std::optional<int> ParseTftpBlockSize(const std::string& value)
{
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    // Any larger number is clamped to the limit anyway.
    const int size = value.size() > 9 ? INT32_MAX : std::stoi(value);
    if (size < 8) return std::nullopt;
    return size;
}

int TftpBlockLimit(uint32_t maxFirmwarePacketSize, uint32_t localAddress, CIpAdapterInfo& adapters)
{
    int limit = int(std::min<uint32_t>(maxFirmwarePacketSize, kTftpMaxBlockSize));
    if (localAddress == 0) return limit;
    const int mtu = adapters.GetMtu(localAddress);
    // An MTU of 1500 lowers a limit of 2044 to 1432.
    if (mtu - 68 > 0 && mtu - 68 < limit) limit = mtu - 68;
    return limit;
}
