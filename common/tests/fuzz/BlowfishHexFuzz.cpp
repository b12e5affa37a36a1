// Blowfish-encrypted hex as the database and the console hand it over.
#include "BlowFish.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built on the first input and reused for later ones. The key length leaves out the literal's
    // closing NUL.
    static CBlowFish cipher = [] {
        CBlowFish made;
        static const uint8_t key[] = "fuzzing key";
        made.SetKey(key, sizeof key - 1);
        return made;
    }();
    const std::string hex(reinterpret_cast<const char*>(data), size);
    const std::string text = cipher.DecryptFromHex(hex);
    FUZZ_CHECK(text.find('\0') == std::string::npos);
    FUZZ_CHECK(text.size() <= size / 2);
    // The round trip starts from the decrypted text, since arbitrary input need not be what
    // EncryptToHex writes.
    FUZZ_CHECK(cipher.DecryptFromHex(cipher.EncryptToHex(text)) == text);
    return 0;
}
