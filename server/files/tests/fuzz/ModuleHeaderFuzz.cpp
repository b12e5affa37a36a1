// A module's decrypted bytes: the description length, its lines and the statements they give.
// Every statement is one of the module tables' own, whatever the text holds.
#include "FuzzCheck.h"
#include "ModuleFile.h"
#include "StringArrayEx.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view description;
    size_t dataOffset = 0;
    if (!SplitModuleContent(data, size, description, dataOffset)) return 0;
    FUZZ_CHECK(dataOffset <= size && description.size() + 4 == dataOffset);
    const ModuleDescription module = ParseModuleDescription(description);
    for (const ModuleParameter& parameter : module.parameters)
        for (const std::string& item : parameter.listItems) FUZZ_CHECK(!item.empty() && item.size() <= kModuleMaxListText);
    CStringArrayEx statements;
    BuildModuleDeletes(module.id, statements);
    BuildModuleStatements(module, {"ModId", "Description", "Version"}, statements);
    for (const std::string& statement : statements)
        FUZZ_CHECK(statement.rfind("INSERT INTO Module", 0) == 0 || statement.rfind("UPDATE Modules SET", 0) == 0 ||
                   statement.rfind("DELETE FROM Module", 0) == 0);
    return 0;
}
