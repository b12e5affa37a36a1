// The item readers over a received payload: the first byte is a program of reads (two bits a
// read), the rest is the payload.
#include "FuzzCheck.h"
#include "TerminalMonitorMsg.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    TerminalMonitorMsg message;
    message.SetHeader(1, 2, static_cast<uint32_t>(size - 1));
    message.PutBytes(data + 1, 0, static_cast<int>(size - 1));
    const int end = static_cast<int>(size - 1);
    int at = 0;
    for (int round = 0; round < 64 && at < end; ++round)
    {
        const int before = at;
        std::vector<std::string> list;
        switch ((data[0] >> (2 * (round % 4))) & 3)
        {
        case 0: message.GetInt32(at); break;
        case 1: FUZZ_CHECK(message.GetString(at, round % 2).size() <= static_cast<size_t>(end - before)); break;
        case 2: FUZZ_CHECK(message.GetCountedString(at, false).size() <= static_cast<size_t>(end - before)); break;
        default:
            message.GetStringArray(list, at);
            FUZZ_CHECK(list.size() <= static_cast<size_t>(end - before));
            break;
        }
        FUZZ_CHECK(at >= before);
    }
    FUZZ_CHECK(message.GetPayloadString(false).size() <= static_cast<size_t>(end));
    return 0;
}
