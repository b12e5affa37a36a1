// A module's decrypted bytes: the description length, its lines and the statements they give.
// Every statement must be one of the module tables' own, whatever the text holds.
#include "ModuleFile.h"
#include "StringArrayEx.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view description;
    size_t dataOffset = 0;
    if (!SplitModuleContent(data, size, description, dataOffset)) return 0;
    if (dataOffset > size || description.size() + 4 != dataOffset) std::abort();
    const ModuleDescription module = ParseModuleDescription(description);
    for (const ModuleParameter& parameter : module.parameters)
        for (const std::string& item : parameter.listItems)
            if (item.empty() || item.size() > kModuleMaxListText) std::abort();
    CStringArrayEx statements;
    BuildModuleStatements(module, {"ModId", "Description", "Version"}, statements);
    for (const std::string& statement : statements)
        if (statement.rfind("INSERT INTO Module", 0) != 0 && statement.rfind("UPDATE Modules SET", 0) != 0)
            std::abort();
    return 0;
}
