// The raw exchange readers over a socketpair: the opening sequence a 2031 connection starts
// with (a code, then strings of at most 99 characters) until the bytes run out.
#include "FuzzCheck.h"
#include "FuzzSocketPair.h"
#include "RawExchange.h"
#include "SocketError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CUniqueFd reader = FuzzPeerBytes(data, size);
    if (reader.Get() < 0) return 0;
    try
    {
        ReceiveRawCode(reader.Get());
        for (;;)
        {
            FUZZ_CHECK(ReceiveRawString(reader.Get(), 99).size() <= 99);
            FUZZ_CHECK(ReceiveRawStringTrimmed(reader.Get(), 1023).size() <= 1023);
        }
    }
    catch (const CSocketError&)
    {
    }
    return 0;
}
