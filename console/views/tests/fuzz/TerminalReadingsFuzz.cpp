// What a terminal reports of itself, read as the terminal page and the terminals summary read it:
// the items of its lists, the numbers in them and the up-time text. Whatever the text, reading it
// ends, stays inside the text and gives a text for every reading.
#include "AttributeNumbers.h"
#include "FuzzCheck.h"
#include "TerminalReadings.h"
#include "UpTime.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const char separator : {';', ','}) {
        const CPropertyList items = ParseReadings(text, separator);
        FUZZ_CHECK(items.size() <= text.size() + 1);
        for (size_t i = 0; i < items.size(); ++i) {
            std::string name;
            std::string value;
            items.GetNameValueAt(i, name, value);
            FUZZ_CHECK(name.size() + value.size() <= text.size());
            LeadingHex(value);
            FUZZ_CHECK(!CUpTime(LeadingInt64(value)).Format(false).empty());
        }
        const int count = LeadingInt(items.GetProperty("NumberOfScreens"));
        FUZZ_CHECK(count == LeadingInt64(items.GetProperty("NumberOfScreens")) || count == INT32_MAX || count == INT32_MIN);
    }
    return 0;
}
