#pragma once
// The block of lines a terminal gets for one display client (a TerminalServerGroups row), every key
// prefixed with the client's name, blanks turned into '_'.
#include <cstdint>
#include <string>

class CDataTable;
class CDBThread;
class CPropertyList;
class CStringArrayEx;
struct ServerTableSet;

// useNames: servers by host name, else by IP address. Without keepQuotes every apostrophe is
// removed from the lines. An unknown id adds nothing.
void AddDisplayClientConfiguration(CDBThread& db, int64_t groupId, const ServerTableSet& tables, bool useNames,
                                   CStringArrayEx& lines, bool keepQuotes);
void BuildDisplayClientLines(CDBThread& db, int64_t groupId, const ServerTableSet& tables, bool useNames,
                             CPropertyList& lines);
// Sets the overrides of the terminal or user, then those of its group, over the lines built.
void ApplyDisplayClientOverrides(int64_t groupId, const std::string& prefix, const CDataTable& groupRow,
                                 const ServerTableSet& tables, bool useNames, CPropertyList& lines);
// Property and Value rows of the terminal's or user's own overrides of the client; a
// "Workstations" override becomes its SERVERTYPES, ICASERVER, SERVERIDS and SERVERNAMES.
void BuildDisplayClientOverrides(int64_t groupId, const ServerTableSet& tables, bool useNames, CDataTable& output);
std::string BuildLinkedAppCommand(const std::string& program, const std::string& arguments);
// Blanks become '_', as in every key built from a name.
std::string KeyPrefix(std::string name);
