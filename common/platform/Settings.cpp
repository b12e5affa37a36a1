/*
 * Answers settings lookups from the snapshot in memory. The typed getters go through Find, which
 * reads one name of one section, while GetSettingsSection copies a whole section out. Each lookup
 * asks for the current snapshot again, so two calls in a row may see different versions of the
 * file.
 */
#include "platform/Settings.h"

#include "StringEx.h"
#include "platform/SettingsCache.h"

#include <charconv>
#include <optional>

namespace {

std::optional<std::string> Find(const std::string& section, const std::string& name)
{
    // The reference holds only until this thread's next CurrentSettings call, so the value is
    // returned as a copy.
    const SettingsSnapshot& settings = CurrentSettings();
    const auto s = settings.sections.find(LowerCase(section));
    if (s == settings.sections.end()) return std::nullopt;
    const auto v = s->second.find(LowerCase(name));
    if (v == s->second.end()) return std::nullopt;
    return v->second.second;
}

}  // namespace

void SetSettingsPath(const std::string& path) { SetExplicitSettingsPath(path); }

std::string GetSettingsPath() { return ResolveSettingsPath(); }

std::string SettingsFileError() { return SettingsReadError(GetSettingsPath()); }

std::string GetSettingString(const std::string& name, const std::string& defaultValue)
{
    return Find("Corviskline", name).value_or(defaultValue);
}

int64_t GetSettingInt(const std::string& name, int64_t defaultValue)
{
    const auto text = Find("Corviskline", name);
    if (!text || text->empty()) return defaultValue;
    const char* first = text->data();
    const char* last = first + text->size();
    int64_t value = 0;
    std::from_chars_result result{};
    // Hexadecimal is read as unsigned bits, so 0xFFFFFFFFFFFFFFFF gives -1. A bare "0x" goes the
    // decimal way, stops at the x and yields the default.
    if (text->size() > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X'))
    {
        uint64_t bits = 0;
        result = std::from_chars(first + 2, last, bits, 16);
        value = static_cast<int64_t>(bits);
    }
    else
        result = std::from_chars(first, last, value);
    if (result.ec != std::errc() || result.ptr != last) return defaultValue;
    return value;
}

std::map<std::string, std::string> GetSettingsSection(const std::string& section)
{
    const SettingsSnapshot& settings = CurrentSettings();
    std::map<std::string, std::string> values;
    if (const auto s = settings.sections.find(LowerCase(section)); s != settings.sections.end())
        for (const auto& [lower, entry] : s->second) values[entry.first] = entry.second;
    return values;
}
