/*
 * Reads each pass phrase from its setting as hex text and falls back to the built-in bytes.
 */
#include "PassPhrases.h"

#include "HexString.h"
#include "platform/Settings.h"

namespace {

std::vector<uint8_t> PassPhraseSetting(const char* name, std::span<const uint8_t> defaultValue)
{
    CHexString hex;
    hex.SetHexText(GetSettingString(name, ""));
    hex.DecodeHex();
    // A missing setting and one without hex digits both decode to zero bytes, so an empty pass
    // phrase cannot be set.
    if (hex.GetByteCount() == 0) return {defaultValue.begin(), defaultValue.end()};
    return {hex.GetBytes(), hex.GetBytes() + hex.GetByteCount()};
}

}  // namespace

std::vector<uint8_t> GetFirmwarePassPhrase()
{
    return PassPhraseSetting("FirmwarePassPhrase", kDefaultFirmwarePassPhrase);
}

std::vector<uint8_t> GetModulePassPhrase() { return PassPhraseSetting("ModulePassPhrase", kDefaultModulePassPhrase); }
