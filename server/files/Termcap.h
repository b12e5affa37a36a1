#pragma once
// The terminal-capability file "termcap.db": a 20-byte checksum (the SHA-1 chaining words of the
// rest, each least significant byte first) followed by a text-table database stream whose tables
// "Terminal Capabilities" and "Camera Capabilities" become the runtime tables
// TerminalCapabilities and CameraCapabilities.
#include <string>

class CDB;
class CStringArrayEx;

// Appends one INSERT per capability row to statements. 1 when the file is intact, has the terminal
// table and every row of both tables has enough cells; else 0 (a read error of the stream, or a
// capability table without columns, also gives 0). Runs no SQL.
int LoadTermcap(const std::string& path, CStringArrayEx& statements);

// Writes the tables of db as a capability file with its checksum; false when the file cannot be
// written.
bool WriteTermcapFile(CDB& db, const std::string& path);
