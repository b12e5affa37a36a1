#pragma once
// The part of a module file that terminals download: the file decrypted with the module pass
// phrase, without its description header.
#include "FilePtr.h"

#include <cstdint>
#include <vector>

// Decrypts from the file's position and closes it; false when it does not decrypt or its header
// length runs past the decrypted bytes.
bool DecryptModuleData(FilePtr file, std::vector<uint8_t>& data);
