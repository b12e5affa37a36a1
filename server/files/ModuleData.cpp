/*
 * Decrypts a whole module file in memory and passes on what follows the description. The split
 * comes second because the length it needs is itself encrypted; data stays empty when either step
 * fails.
 */
#include "ModuleData.h"

#include "ModuleFile.h"
#include "PassPhrases.h"
#include "PegwitDecrypt.h"

#include <exception>
#include <string_view>

bool DecryptModuleData(FilePtr file, std::vector<uint8_t>& data)
{
    data.clear();
    std::vector<uint8_t> buffer;
    size_t size = 0;
    try {
        if (PegwitDecryptFile(std::move(file), buffer, size, GetModulePassPhrase()) != 0) return false;
    } catch (const std::exception&) {
        return false;
    }
    std::string_view text;
    size_t dataOffset = 0;
    if (!SplitModuleContent(buffer.data(), size, text, dataOffset)) return false;
    data.assign(buffer.begin() + long(dataOffset), buffer.begin() + long(size));
    return true;
}
