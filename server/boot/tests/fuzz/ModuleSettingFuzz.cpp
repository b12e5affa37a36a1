// The module-setting text a running terminal reports: whatever it holds, a parsed setting is made
// of pieces of the text and has an install id and a property name.
#include "FuzzCheck.h"
#include "TerminalReportedSettings.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto setting = ParseModuleSetting(text);
    if (!setting) return 0;
    FUZZ_CHECK(!setting->propertyName.empty());
    FUZZ_CHECK(text.find(setting->propertyName + ":" + setting->value) != std::string::npos);
    FUZZ_CHECK(setting->value.find(':') == std::string::npos);
    FUZZ_CHECK(setting->propertyName.find(':') == std::string::npos);
    return 0;
}
