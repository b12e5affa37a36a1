// A caller's name=value list as getpropertyfromlist reads it: any bytes give the value that reading
// the whole list into a property list gives, with memory at most the list's length besides.
#include "FuzzCheck.h"
#include "ListProperty.h"
#include "PropertyList.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The name, a 0xff byte, the list.
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\xff');
    const std::string_view name = input.substr(0, split);
    const std::string_view list = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    const std::function<bool()> never;
    CWorkCheck check(never);
    std::optional<std::string> found;
    {
        const CAllocationPeak peak;
        found = FindListProperty(name, list, check);
        FUZZ_CHECK_MEMORY(peak, list.size(), 2);
    }
    CPropertyList properties;
    try {
        properties.Parse(list);
    } catch (const std::invalid_argument&) {
    }
    FUZZ_CHECK(found && *found == properties.GetProperty(name));
    return 0;
}
