#pragma once
// Files as secret as the live databases, whatever they are called: SQLite databases (SQLite's own
// header or the one the server writes), their rollback journals and write-ahead logs, found by
// their first bytes, and the old configuration file "Corviskline.cfg". Only administrators get
// them from the server; terminals and other callers never do.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The first bytes of a file (as many as it has, up to 16 are looked at).
bool IsDatabaseFileStart(const void* bytes, size_t size);

// By the name's file part (any case) or by the first bytes of the open file `fd`; a file whose
// start cannot be read counts as secret.
bool IsSecretFile(int fd, const std::string& name);
// The same for a file already read whole.
bool IsSecretContent(const std::vector<uint8_t>& content, const std::string& name);
