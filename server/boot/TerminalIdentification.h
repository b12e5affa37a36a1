#pragma once
// The records behind a booting terminal's identification, shared by both boot protocols: its
// terminal record by MAC, administrators' locks, the unknown-terminal settings and registry, and
// the replacement of an offline record. Texts from terminals reach SQL only as bound values.
#include <cstdint>
#include <string>
#include <vector>

class CDBThread;

// The first BrevaneConfig row's unknown-terminal settings; all off without a row.
struct UnknownTerminalSettings
{
    bool allowUnknown = false;
    std::string password;
    bool autoCreate = false;
    bool replacement = false;
};
UnknownTerminalSettings ReadUnknownTerminalSettings(CDBThread& db);

// An administrator holds the terminal's record.
bool IsTerminalLocked(CDBThread& db, int64_t terminalId);
// Auto-create is on and the template terminal "Default" exists.
bool IsAutoCreatePossible(CDBThread& db);
// At least one capability row names the model.
bool IsModelInCatalogue(CDBThread& db, const std::string& model);

// One row per MAC: a second registration adds nothing. Forwarded to the master.
void AddUnknownTerminal(CDBThread& db, const std::string& mac, const std::string& model);
bool HasUnknownTerminal(CDBThread& db, const std::string& mac);
// A boot that failed leaves no registration behind.
void DeleteUnknownTerminals(CDBThread& db, const std::string& mac);

// The five lines shown before a record of another model is taken over.
std::vector<std::string> ReplacementNotice(CDBThread& db, const std::string& replacedName, const std::string& oldModel,
                                           const std::string& model);
// Writes the booting terminal's MAC and model into the target record (forwarded to the master)
// and fits the record to its new model.
void ReplaceTerminalRecord(CDBThread& db, int64_t targetId, const std::string& mac, const std::string& model);

// Equal texts, compared in a time that does not depend on where they differ.
bool SameSecret(const std::string& a, const std::string& b);
