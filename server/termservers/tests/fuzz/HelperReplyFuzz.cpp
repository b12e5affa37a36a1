// Bytes from the helper: the frame reader takes at most one frame of at most 16 MiB, and the
// answer readers take any JSON without reading past it.
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "HelperFrame.h"
#include "HelperReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CHelperFrameReader reader;
    size_t used = 0;
    const CHelperFrameReader::State state = reader.Feed(data, size, used);
    FUZZ_CHECK(used <= size);
    if (state == CHelperFrameReader::State::Frame) FUZZ_CHECK(reader.Payload().size() + 4 == used);
    if (state == CHelperFrameReader::State::NeedMore) FUZZ_CHECK(used == size);

    const std::string payload = state == CHelperFrameReader::State::Frame ? reader.Payload()
                                                                           : std::string(reinterpret_cast<const char*>(data), size);
    nlohmann::json reply;
    if (!ParseHelperReply(payload, reply)) return 0;
    std::vector<WtsSessionEntry> sessions;
    std::vector<WtsProcessEntry> processes;
    if (DecodeHelperSessions(reply, sessions)) FUZZ_CHECK(sessions.size() <= reply["sessions"].size());
    if (DecodeHelperProcesses(reply, processes)) FUZZ_CHECK(processes.size() <= reply["processes"].size());
    std::vector<std::string> servers;
    if (DecodeHelperServers(reply, servers)) FUZZ_CHECK(servers.size() <= reply["servers"].size());
    for (const auto& [key, value] : reply.items())
    {
        // A wide number is kept whole as its text, never cut to 32 bits.
        const WmiValue decoded = DecodeWmiValue(value);
        if (value.is_number_unsigned() && value.get<uint64_t>() > UINT32_MAX)
            FUZZ_CHECK(std::get<std::string>(decoded) == std::to_string(value.get<uint64_t>()));
        ReplyText(value);
        ReplyUInt32(value);
    }
    return 0;
}
