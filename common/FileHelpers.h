#pragma once
// File helpers for installable files, reports and uploads. Stored paths may use '\' as the folder
// separator; on disk it is '/'.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The path with every '\' turned into '/'.
std::string DiskPath(std::string path);

// True when the path names a file (not a folder) that can be opened for reading.
bool FileExists(const std::string& path);
// The size in bytes, -1 when the file cannot be opened.
int64_t GetFileSize(const std::string& path);
// The length of an open file; its position is kept. -1 when it cannot be told.
int64_t GetFileLength(std::FILE* file);
// Reads the whole file into buffer and returns its size (0 for an empty file): -1 cannot open,
// -2 no memory, -3 read error.
int64_t ReadWholeFile(const std::string& path, std::vector<uint8_t>& buffer);
// Copies the bytes in pieces of 10240, creating or truncating the destination. False, with errno
// set, when either file cannot be opened or a read or write fails.
bool CopyFileContents(const std::string& source, const std::string& destination);

// The text after the last '\' or '/' (the whole text when there is none).
std::string GetFileNameFromPath(const std::string& path);
// The text after the last '.' of the file name; empty when the name has no dot.
std::string GetFileExtension(const std::string& path);

// Creates the first free file "<folder prefix><base>_<n>" (empty, owner-only) and returns its
// name; n is one process-wide counter that grows with every name tried. "" when no file can be
// created in the folder.
std::string MakeUniqueFileName(const std::string& folderPrefix, const std::string& base);

// Appends the names (without folder) of the files matching the wildcard path ('*' and '?' in the
// last part), in ascending case-sensitive order. Folders are left out.
void GetSortedFileList(const std::string& wildcardPath, std::vector<std::string>& names);

// The description of a file type from the shared MIME database ("html": "HTML document"), else
// "<ext> File".
std::string GetFileTypeDescription(const std::string& extension);

void ReplaceChar(char* text, char character, char replacement);
