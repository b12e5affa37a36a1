#pragma once
// Settings that a running terminal reports in text form, stored for that terminal only. Both
// writes go to the synchronisation master when this server is a slave. A negative terminal id
// (a terminal not identified) stores nothing.
#include <cstdint>
#include <optional>
#include <string>

class CDBThread;

// "name=value" (both trimmed) updates the terminal's existing attribute row of that name; a text
// without '=' or an attribute the terminal lacks changes nothing.
void UpdateTerminalAttribute(CDBThread& db, int64_t terminalId, const std::string& text);

struct ModuleSettingText
{
    int64_t installId = 0;
    std::string propertyName;
    std::string value;
};
// "<module>_<install id>_<property>:<value>" (the property may hold '_', the value ends at the next
// ':'); nothing without ':', a decimal install id or a property name.
std::optional<ModuleSettingText> ParseModuleSetting(const std::string& text);
// Sets the terminal's ModuleSettings row for the install id and property, adding it when missing.
void StoreModuleSetting(CDBThread& db, int64_t terminalId, const std::string& text);
