/*
 * Stores settings that arrive as text, one line of text per call. Each store function first splits
 * its text and returns without touching the database if the form is wrong or the terminal id is
 * negative. Values are bound in the order of the question marks.
 */
#include "TerminalReportedSettings.h"

#include "BoundStatement.h"
#include "StringEx.h"

#include <charconv>

void UpdateTerminalAttribute(CDBThread& db, int64_t terminalId, const std::string& text)
{
    // Only the first '=' splits, so "a=b=c" sets attribute a to "b=c".
    const size_t equals = text.find('=');
    if (terminalId < 0 || equals == std::string::npos) return;
    const std::string name(TrimSpace(std::string_view(text).substr(0, equals)));
    const std::string value(TrimSpace(std::string_view(text).substr(equals + 1)));
    RunBound(db, "Update Terminals set Value=? where TerminalId=? and Attribute=?", {value, terminalId, name},
             {.forwardToMaster = true});
}

// For "cam_12_frame_rate:30:x" the install id is 12, the property "frame_rate" and the value "30".
// Underscores are sought only before the first ':'.
std::optional<ModuleSettingText> ParseModuleSetting(const std::string& text)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::string_view name = std::string_view(text).substr(0, colon);
    const std::string_view rest = std::string_view(text).substr(colon + 1);
    const size_t first = name.find('_');
    if (first == std::string_view::npos) return std::nullopt;
    const size_t second = name.find('_', first + 1);
    if (second == std::string_view::npos || second + 1 == name.size()) return std::nullopt;
    const std::string_view install = name.substr(first + 1, second - first - 1);
    ModuleSettingText setting;
    const auto [end, error] = std::from_chars(install.data(), install.data() + install.size(), setting.installId);
    // Parsing must use up the whole field, so "12a" is refused, as is a number too large for 64
    // bits.
    if (install.empty() || error != std::errc() || end != install.data() + install.size()) return std::nullopt;
    setting.propertyName = name.substr(second + 1);
    setting.value = rest.substr(0, rest.find(':'));
    return setting;
}

// The insert runs only if changes() reports that the update just before it touched no row, so the
// two statements must stay together and in this order.
void StoreModuleSetting(CDBThread& db, int64_t terminalId, const std::string& text)
{
    const auto setting = ParseModuleSetting(text);
    if (terminalId < 0 || !setting) return;
    // The table has no key over these columns: a row already there is updated, never repeated.
    RunBound(db,
             "Update ModuleSettings set PropertyValue=? where TermId=? and InstallId=? and PropertyName=?;"
             "Insert into ModuleSettings (TermId, InstallId, PropertyName, PropertyValue) select ?,?,?,? "
             "where changes()=0",
             {setting->value, terminalId, setting->installId, setting->propertyName, terminalId, setting->installId,
              setting->propertyName, setting->value},
             {.forwardToMaster = true});
}
