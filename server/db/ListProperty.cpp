#include "ListProperty.h"

#include "StringEx.h"

#include <algorithm>

std::optional<std::string> FindListProperty(std::string_view name, std::string_view list, CWorkCheck& check)
{
    bool haveItem = false;
    // The item before was a lone "=": this one is joined to the item before it.
    bool joinNext = false;
    // The item being joined is the first one of the name: its joined text is kept.
    bool inMatch = false;
    bool found = false;
    std::string match;
    for (size_t at = 0; at < list.size();) {
        const size_t end = std::min(list.find(';', at), list.size());
        const std::string_view item = TrimSpace(list.substr(at, end - at));
        if (check.Stop(end - at + 1)) return std::nullopt;
        at = end + 1;
        if (joinNext) {
            if (inMatch) {
                match += '=';
                match += item;
            }
            joinNext = false;
            continue;
        }
        if (item == "=") {
            if (!haveItem) return std::string();
            joinNext = true;
            continue;
        }
        haveItem = true;
        inMatch = !found && EqualNoCase(TrimSpace(item.substr(0, item.find('='))), name);
        if (inMatch) {
            found = true;
            match = item;
        }
    }
    if (joinNext || !found) return std::string();
    const size_t equals = match.find('=');
    if (equals == std::string::npos) return std::string();
    return std::string(TrimSpace(std::string_view(match).substr(equals + 1)));
}
