#pragma once
// One batch of change rows as each console may see it: the rows of the tables it registered for
// and the global ones, only of tables its caller may read, and with password values blanked for a
// caller who may not modify the table (as the authorizer hides password columns from it).
#include <cstdint>
#include <string>
#include <vector>

class CDataTable;

class CConsoleChangeRows
{
public:
    // The batch stays the caller's and must outlive this object.
    explicit CConsoleChangeRows(const CDataTable& changes);

    // The DBChanged argument for a console registered for `tables` (sorted) whose caller holds
    // `rights`; empty when no row is left for it.
    std::vector<std::string> For(const std::vector<std::string>& tables, int64_t rights) const;

private:
    struct Row
    {
        std::string table;
        bool global;
        uint64_t readRight;
        uint64_t modifyRight;
        // Pair value columns that hold a password.
        std::vector<int64_t> secrets;
    };

    const CDataTable& m_changes;
    std::vector<Row> m_rows;
};
