#pragma once
// The decrypted content of a module file: a big-endian 32-bit length L, L bytes of description
// text, then the module data that terminals download. The description names the module ("ModID"),
// its requirements ("ReqFeatures"), further Modules columns and, after "Parameters", its settings.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CStringArrayEx;

// The description text and where the data begins; false when L runs past the decrypted bytes.
bool SplitModuleContent(const uint8_t* bytes, size_t size, std::string_view& description, size_t& dataOffset);

struct ModuleParameter
{
    std::string name, defaultValue, type, description;
    std::vector<std::string> listItems;
};

struct ModuleDescription
{
    std::string id;
    // Header lines after the id, in order: (first field, value).
    std::vector<std::pair<std::string, std::string>> headerValues;
    // "ReqFeatures" lines: (attribute, value).
    std::vector<std::pair<std::string, std::string>> requirements;
    std::vector<ModuleParameter> parameters;
};

constexpr size_t kModuleMaxFields = 10;
constexpr size_t kModuleMaxListText = 2047;

ModuleDescription ParseModuleDescription(std::string_view text);

// The statements that register the module: the Modules row, a column update for each header value
// that names one of moduleColumns (without regard to case; the column as the schema spells it),
// and the requirement, property and list rows. Every value is quoted.
void BuildModuleStatements(const ModuleDescription& module, const std::vector<std::string>& moduleColumns,
                           CStringArrayEx& statements);
// Deletes the rows of the module id from the four module tables.
void BuildModuleDeletes(const std::string& id, CStringArrayEx& statements);
