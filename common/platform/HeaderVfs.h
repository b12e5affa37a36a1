#pragma once
// Our database files carry "Corviskline 3.X\0" in bytes 0-15 where SQLite keeps its own header.
// A thin VFS over the default one swaps the two on every access to a main database file, so
// SQLite sees a standard file while the disk holds ours. Files that already carry SQLite's own
// header pass through unchanged. New main database files are created with mode 0600. WAL works
// (its frames hold page 1 with SQLite's header; a checkpoint writes ours back); memory mapping is off.

// The 16 bytes that stand in place of SQLite's header, terminating zero included.
inline constexpr char kHeaderVfsFileHeader[16] = "Corviskline 3.X";
inline constexpr const char* kHeaderVfsName = "corviskline";

// Registers the VFS as the process default (once; later calls only return the first result).
// Must run before the first database is opened, so attached files and Tcl's sqlite3 use it too.
int RegisterHeaderVfs();
