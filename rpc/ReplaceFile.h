#pragma once
// Writes a whole file under a temporary name and renames it into place, so readers and a crash
// see either the old file or the new one, never part of it.
#include <string>
#include <sys/types.h>

// False, with the reason in `error`, when the file cannot be written.
bool ReplaceFile(const std::string& path, const std::string& text, mode_t mode, std::string& error);
