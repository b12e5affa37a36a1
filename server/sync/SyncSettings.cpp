/*
 * Reads the settings by name, keeps no copy of its own, and brings each value into a usable range:
 * numbers are clamped, a key of the wrong length gives way to the default, and an unusable address
 * becomes empty.
 */
#include "SyncSettings.h"

#include "LogFile.h"
#include "platform/Settings.h"

#include <arpa/inet.h>

#include <algorithm>
#include <climits>

namespace {

constexpr const char* kDefaultKey128 = "qzrbtamhewpydfsx";
constexpr const char* kDefaultKey256 = "hqtmzpvxunrcygbotmhqzevxpuncrgyb";

}  // namespace

// A size other than 256 is taken as 128.
std::string GetSyncKey(int keySize)
{
    const bool big = keySize == 256;
    const char* name = big ? "SyncKey256" : "SyncKey128";
    const std::string fallback = big ? kDefaultKey256 : kDefaultKey128;
    const size_t length = big ? 32 : 16;
    std::string key = GetSettingString(name, fallback);
    if (key.size() == length) return key;
    GetLogFile().Log(LOG_SYNC, "%s must be %zu characters long; the default key is used\n", name, length);
    return fallback;
}

int GetSyncMaxPayload()
{
    const int64_t bytes = GetSettingInt("SyncMaxPayload", 1073741824);
    // Clamped in 64 bits before narrowing, so 5000000000 becomes 2147481599 instead of wrapping.
    return static_cast<int>(std::clamp<int64_t>(bytes, 1, INT_MAX - 2048));
}

uint16_t GetSyncPeerPort()
{
    return static_cast<uint16_t>(std::clamp<int64_t>(GetSettingInt("SyncPeerPort", 2031), 1, 65535));
}

std::string GetSyncLocalAddress()
{
    const std::string address = GetSettingString("TerminalBindAddress", "");
    in_addr parsed{};
    if (address.empty() || inet_pton(AF_INET, address.c_str(), &parsed) != 1 || parsed.s_addr == INADDR_ANY) return {};
    return address;
}

int GetSyncRequestTimeoutMs()
{
    return static_cast<int>(std::clamp<int64_t>(GetSettingInt("SyncRequestTimeout", 120000), 1, INT_MAX));
}
