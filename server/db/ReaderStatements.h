#pragma once
// Statements a reader keeps prepared between reads, so that a console repeating a read does not
// pay for parsing and planning it each time. The authorizer decides while a statement is
// prepared, under the rights of that caller, so a kept statement serves the same text under the
// same rights only. Only short texts are kept, and the kept statements' memory is bounded.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CReaderStatements
{
public:
    // Longer texts are prepared for each read: a console's repeated reads are far shorter.
    static constexpr size_t kMaxKeptTextBytes = 4096;
    // Past this many bytes of statement memory the statements kept longest ago are finalised.
    static constexpr size_t kMaxKeptBytes = 1 << 20;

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
    // Keeps a statement of the text that has run; it is reset and its values unbound. A text
    // longer than kMaxKeptTextBytes is finalised at once.
    void Keep(const std::string& sql, int64_t rightsMask, Kept kept);
    // Finalises every kept statement (before the connection closes).
    void Clear();
    // The memory of the kept statements and their texts.
    size_t KeptBytes() const { return m_bytes; }

private:
    struct Entry
    {
        std::string sql;
        int64_t rightsMask;
        Kept kept;
        size_t bytes;
    };
    // The most recently kept last.
    std::vector<Entry> m_entries;
    size_t m_bytes = 0;
};
