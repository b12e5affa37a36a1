// Scrambled passwords as stored in attribute values.
#include "FuzzCheck.h"
#include "ScrambledPassword.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CScrambledPassword stored;
    stored.SetScrambled(std::string(reinterpret_cast<const char*>(data), size));
    const std::string plain = stored.GetPlain();
    FUZZ_CHECK(plain.size() <= size / 2);
    // Empty plain text leaves nothing to send round; otherwise it must survive being scrambled and
    // read back.
    if (plain.empty()) return 0;
    CScrambledPassword again;
    again.SetPlain(plain);
    CScrambledPassword back;
    back.SetScrambled(again.GetScrambled());
    FUZZ_CHECK(back.GetPlain() == plain);
    return 0;
}
