#pragma once
// Decryption of files encrypted to the public key of a pass phrase: a packed curve point, then a
// body of Square-encrypted pieces of 4096 bytes.
#include "FilePtr.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Decrypts from the file's position and closes the file in every case. The buffer gets the file's
// total length, with the plaintext at its start and zeros after it; size is that length. Returns 0
// on success, 1 on failure, the buffer then holding what was decrypted before the fault.
int PegwitDecryptFile(FilePtr file, std::vector<uint8_t>& buffer, size_t& size,
                      std::span<const uint8_t> passPhrase);
