/*
 * Converts workstation entries to and from one stored text, with ";" between entries and ","
 * between fields. Nothing is escaped, so names must pass IsStorableWorkstationText before they are
 * formatted.
 */
#include "WorkstationEntry.h"

#include <algorithm>

namespace {

// Keeps empty parts, so "a,,b" gives three fields and later ones hold their position. Empty text
// gives one empty part.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

}  // namespace

// The inventory objectId is not written, so it cannot be read back from the text.
std::string CWorkstationEntry::Format() const
{
    if (isVirtual) return "VirtualMachine," + std::to_string(serverId) + "," + objectType + "," + vcenterObjectId;
    return "PhysicalMachine," + address + "," + displayName;
}

std::vector<std::vector<std::string>> SplitWorkstations(const std::string& value)
{
    std::vector<std::vector<std::string>> entries;
    // An empty entry, such as the one after a trailing ";", is dropped.
    for (const std::string& entry : Split(value, ';'))
        if (!entry.empty()) entries.push_back(Split(entry, ','));
    return entries;
}

// Field 0 is the type word and is not checked here; use IsVirtualWorkstation first to choose.
CWorkstationEntry PhysicalWorkstation(const std::vector<std::string>& fields)
{
    CWorkstationEntry entry;
    if (fields.size() > 1) entry.address = fields[1];
    if (fields.size() > 2) entry.displayName = fields[2];
    return entry;
}

bool IsVirtualWorkstation(const std::vector<std::string>& fields)
{
    return !fields.empty() && fields[0] == "VirtualMachine";
}

std::string FormatWorkstations(const std::vector<CWorkstationEntry>& entries)
{
    std::string text;
    // Format never returns an empty text, so an empty result so far means this is the first entry.
    for (const CWorkstationEntry& entry : entries) text += (text.empty() ? "" : ";") + entry.Format();
    return text;
}

bool IsStorableWorkstationText(const std::string& text)
{
    return std::none_of(text.begin(), text.end(), [](char c) { return c == ',' || c == ';'; });
}
