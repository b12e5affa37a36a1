// Texts a server or a booting terminal sends the tree: screen information, ";" id lists and ids.
// Every piece of a screen text keeps its place, every id read writes back as its own text, and
// no id list becomes more than one condition, whichever form it takes.
#include "TerminalTargets.h"
#include "TreeTables.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string screens = ParseScreenInfo(text);
    size_t pieces = 1;
    for (const char c : text) pieces += c == ',';
    size_t parts = 1;
    for (const char c : screens) parts += c == ';';
    if (parts != pieces || screens.find(',') != std::string::npos) std::abort();
    const std::vector<int64_t> ids = ParseIds(text);
    for (const int64_t id : ids)
        if (ReadId(std::to_string(id)) != id) std::abort();
    const std::string condition = IdListCondition("TerminalId", ids);
    if (condition.find(';') != std::string::npos || condition.find('\'') != std::string::npos) std::abort();
    const std::string set = IdSetCondition("UserId", ids);
    if (set.find(';') != std::string::npos || set.find('\'') != std::string::npos) std::abort();
    if (KeepFound(ids, ids) != ids) std::abort();
    return 0;
}
