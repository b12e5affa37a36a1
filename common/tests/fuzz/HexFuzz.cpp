// Hex text from outside: the encryption's hex form and the hex string's digit pairs.
#include "Encryption.h"
#include "FuzzCheck.h"
#include "HexString.h"

#include <cctype>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<uint8_t> bytes = CEncryption::HexToBytes(text);
    // An odd length gives no bytes at all; an even one gives half its length, even when some
    // characters are no hex digits.
    FUZZ_CHECK(bytes.size() == (size % 2 == 0 ? size / 2 : 0));
    bool allHex = size % 2 == 0;
    for (char c : text) allHex = allHex && std::isxdigit(static_cast<unsigned char>(c));
    // BytesToHex writes lower case, so the input is lowered before comparing: "AB" must come back
    // as "ab".
    if (allHex)
    {
        std::string lower = text;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        FUZZ_CHECK(CEncryption::BytesToHex(bytes.data(), bytes.size()) == lower);
    }

    CHexString hex;
    hex.SetHexText(text);
    hex.DecodeHex();
    // Unlike HexToBytes, an odd last digit is dropped here: "abc" gives one byte.
    FUZZ_CHECK(hex.GetByteCount() == size / 2);
    if (allHex) FUZZ_CHECK(std::vector<uint8_t>(hex.GetBytes(), hex.GetBytes() + hex.GetByteCount()) == bytes);
    return 0;
}
