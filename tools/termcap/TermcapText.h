#pragma once
// The readable source of a terminal-capability file: a section "[Table Name]" per table, its
// first row the column names, then one row per line; cells separated by tabs. Blank lines and
// lines starting with '#' are skipped. A short row gets empty cells.
#include <istream>
#include <string>

class CDB;

// Adds the text's tables to db; false with a message naming the line on a fault.
bool ReadTermcapText(std::istream& text, CDB& db, std::string& error);
