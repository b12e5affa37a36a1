#pragma once
// A table array whose tables carry names, name n belonging to table n. The names do not travel
// in the stream. Like its base, it does not own the tables.
#include "DataTableArray.h"
#include "StringArrayEx.h"

#include <cstdint>
#include <string>
#include <string_view>

class CNameDataTableArray : public CDataTableArray
{
public:
    // Returns the table's position.
    int64_t Add(std::string_view name, CDataTable* table);
    // A position beyond the end first extends both lists with null tables and empty names.
    void InsertAt(int64_t position, std::string_view name, CDataTable* table);
    // A negative position or a range outside the lists raises std::invalid_argument.
    void RemoveAt(int64_t position, int64_t count = 1);
    void RemoveAll();

    const CStringArrayEx& GetNames() const { return m_names; }
    // The position of the first name equal to the given one (case-sensitive), or -1.
    int64_t FindName(std::string_view name) const;
    // The table stored under the first equal name, or null.
    CDataTable* GetTable(std::string_view name) const;

private:
    CStringArrayEx m_names;
};
