#pragma once
// Statements a reader keeps prepared between reads, so that a console repeating a read does not
// pay for parsing and planning it each time. The authorizer decides while a statement is
// prepared, under the rights of that caller, so a kept statement serves the same text under the
// same rights only.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CReaderStatements
{
public:
    static constexpr size_t kMaxKept = 16;

    struct Kept
    {
        // Null when none is kept.
        sqlite3_stmt* statement = nullptr;
        // The authorizer's mark: the statement touches only replicated tables.
        bool replicable = false;
    };

    CReaderStatements() = default;
    ~CReaderStatements();
    CReaderStatements(const CReaderStatements&) = delete;
    CReaderStatements& operator=(const CReaderStatements&) = delete;

    // Takes the statement kept for the text under the rights out; the caller owns it from then on.
    Kept Take(const std::string& sql, int64_t rightsMask);
    // Keeps a statement of the text that has run; it is reset and its values unbound. Past
    // kMaxKept the one kept longest ago is finalised.
    void Keep(const std::string& sql, int64_t rightsMask, Kept kept);
    // Finalises every kept statement (before the connection closes).
    void Clear();

private:
    struct Entry
    {
        std::string sql;
        int64_t rightsMask;
        Kept kept;
    };
    // The most recently kept last.
    std::vector<Entry> m_entries;
};
