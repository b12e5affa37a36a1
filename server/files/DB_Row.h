#pragma once
// One row of a text table: one text cell per column.
#include <string>
#include <vector>

using CDB_List = std::vector<std::string>;

struct CDB_Entry {
    std::string text;
};

class CDB_Row {
public:
    CDB_Row() = default;
    explicit CDB_Row(size_t width) : m_entries(width) {}

    size_t width() const { return m_entries.size(); }
    // Sets the first min(width, count) cells in order.
    void fill(const CDB_List& values);
    // Out-of-range columns (such as the -1 of an unknown name) are ignored.
    void set(int column, const std::string& text);
    const std::string& get(int column) const;
    // Every where column compares against its value without regard to case; a value starting with
    // "!" asks for a different cell. An unknown column (-1) matches no row.
    bool matches(const std::vector<int>& columns, const CDB_List& values) const;
    void update(const std::vector<int>& columns, const CDB_List& values);

private:
    std::vector<CDB_Entry> m_entries;
};

bool EqualsNoCase(const std::string& a, const std::string& b);
