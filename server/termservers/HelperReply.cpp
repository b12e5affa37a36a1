#include "HelperReply.h"

#include <algorithm>
#include <limits>

#include "Atoi.h"
#include "WtsDecode.h"

namespace
{
template <typename Number>
Number Saturate(const nlohmann::json& value)
{
    using Limits = std::numeric_limits<Number>;
    int64_t wide = 0;
    if (value.is_number_unsigned())
    {
        const uint64_t number = value.get<uint64_t>();
        return number > uint64_t(Limits::max()) ? Limits::max() : Number(number);
    }
    if (value.is_number_integer())
        wide = value.get<int64_t>();
    else if (value.is_string())
        wide = Atoi64(value.get_ref<const std::string&>());
    else
        return 0;
    return Number(std::clamp<int64_t>(wide, int64_t(Limits::min()), int64_t(Limits::max())));
}

// The entries present, at most as many as the count says.
const nlohmann::json* Entries(const nlohmann::json& reply, const char* name, size_t& count)
{
    const auto found = reply.find(name);
    if (found == reply.end() || !found->is_array()) return nullptr;
    count = std::min<size_t>(ReplyUInt32(reply.value("count", nlohmann::json())), found->size());
    return &*found;
}
}  // namespace

bool ParseHelperReply(const std::string& payload, nlohmann::json& reply)
{
    reply = nlohmann::json::parse(payload, nullptr, false);
    return reply.is_object();
}

uint32_t ReplyUInt32(const nlohmann::json& value) { return Saturate<uint32_t>(value); }
int32_t ReplyInt32(const nlohmann::json& value) { return Saturate<int32_t>(value); }

bool DecodeHexBytes(const std::string& hex, std::vector<uint8_t>& bytes)
{
    if (hex.size() % 2 != 0) return false;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    bytes.clear();
    bytes.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2)
    {
        const int high = digit(hex[i]);
        const int low = digit(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return true;
}

std::string ReplyText(const nlohmann::json& value)
{
    std::vector<uint8_t> bytes;
    if (!value.is_string() || !DecodeHexBytes(value.get_ref<const std::string&>(), bytes)) return {};
    return DecodeWtsText(bytes);
}

bool DecodeHelperSessions(const nlohmann::json& reply, std::vector<WtsSessionEntry>& sessions)
{
    size_t count = 0;
    const nlohmann::json* entries = Entries(reply, "sessions", count);
    if (!entries) return false;
    for (size_t i = 0; i < count; ++i)
    {
        const nlohmann::json& entry = (*entries)[i];
        if (!entry.is_object()) return false;
        sessions.push_back({ReplyUInt32(entry.value("id", nlohmann::json())),
                            ReplyText(entry.value("station", nlohmann::json())),
                            ReplyInt32(entry.value("state", nlohmann::json()))});
    }
    return true;
}

bool DecodeHelperProcesses(const nlohmann::json& reply, std::vector<WtsProcessEntry>& processes)
{
    size_t count = 0;
    const nlohmann::json* entries = Entries(reply, "processes", count);
    if (!entries) return false;
    for (size_t i = 0; i < count; ++i)
    {
        const nlohmann::json& entry = (*entries)[i];
        if (!entry.is_object()) return false;
        processes.push_back({ReplyUInt32(entry.value("session", nlohmann::json())),
                             ReplyUInt32(entry.value("pid", nlohmann::json())),
                             ReplyText(entry.value("name", nlohmann::json()))});
    }
    return true;
}

bool DecodeHelperServers(const nlohmann::json& reply, std::vector<std::string>& servers)
{
    size_t count = 0;
    const nlohmann::json* entries = Entries(reply, "servers", count);
    if (!entries) return false;
    for (size_t i = 0; i < count; ++i)
    {
        const nlohmann::json& entry = (*entries)[i];
        if (!entry.is_string()) return false;
        servers.push_back(entry.get<std::string>());
    }
    return true;
}

WmiValue DecodeWmiValue(const nlohmann::json& value)
{
    if (value.is_null()) return WmiNull{};
    if (value.is_number_unsigned())
    {
        const uint64_t number = value.get<uint64_t>();
        if (number <= std::numeric_limits<uint32_t>::max()) return static_cast<int32_t>(static_cast<uint32_t>(number));
        return std::to_string(number);
    }
    if (value.is_number_integer())
    {
        const int64_t number = value.get<int64_t>();
        if (number >= std::numeric_limits<int32_t>::min()) return static_cast<int32_t>(number);
        return std::to_string(number);
    }
    if (value.is_string()) return value.get<std::string>();
    return WmiOther{};
}
