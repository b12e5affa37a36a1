// The request parsers of both TFTP servers: the datagram a listener receives, with the limits of
// the unicast and of the multicast-capable server, and the block-size and name checks that follow.
#include "FuzzCheck.h"
#include "TftpBlockSize.h"
#include "TftpFile.h"
#include "TftpPacket.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const TftpRequestLimits limits : {TftpRequestLimits{}, TftpRequestLimits{15, 55, 50}}) {
        TftpRequestFields fields;
        if (!ParseTftpRequest(data, size, limits, fields)) continue;
        FUZZ_CHECK(fields.mode.size() <= limits.mode);
        FUZZ_CHECK(fields.fileName.size() < size);
        size_t total = 2 + fields.fileName.size() + 1 + fields.mode.size() + 1;
        for (const auto& [name, value] : fields.options) {
            FUZZ_CHECK(name.size() <= limits.optionName && value.size() <= limits.optionValue);
            total += name.size() + 1 + value.size() + 1;
            if (const std::optional<int> blockSize = ParseTftpBlockSize(value)) FUZZ_CHECK(*blockSize >= 8);
        }
        // Every byte belongs to exactly one field.
        FUZZ_CHECK(total == size);
        if (IsTftpModuleName(fields.fileName)) FUZZ_CHECK(fields.fileName.size() >= 7);
    }
    uint16_t block = 0;
    if (ParseTftpAck(data, size, block)) FUZZ_CHECK(size >= 4);
    return 0;
}
