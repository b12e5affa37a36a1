/*
 * Answers single-value questions against a table: find the first row holding a key, then read
 * another column of that row. Each public method only picks a pair of member functions, the find
 * for the key's type and the getter for the result's type, and passes them to one shared template
 * that does the work. No result is kept here, so each call searches again. A returned "" or zero
 * may mean no matching row, a missing result column or a cell that really holds that value.
 */
#include "DataTable.h"

namespace
{
// The key's first row by the single-row find of the key's type, read there by the getter of the
// result's type; the result type's zero when no row matches.
template <class Key, class Result>
Result LookupBy(const CDataTable& table, int64_t (CDataTable::*find)(std::string_view, Key, const CTableRowArray*) const,
                Result (CDataTable::*get)(int64_t, std::string_view) const, std::string_view keyColumn, Key key,
                std::string_view resultColumn)
{
    // The null subset must be spelled out, since default arguments do not apply through a member
    // pointer.
    int64_t row = (table.*find)(keyColumn, key, nullptr);
    // Row 0 is a valid match, so only a negative row counts as none.
    return row < 0 ? Result() : (table.*get)(row, resultColumn);
}
} // namespace

std::string CDataTable::LookupStringByString(std::string_view keyColumn, std::string_view key, std::string_view resultColumn) const
{
    return LookupBy(*this, &CDataTable::FindRowString, &CDataTable::GetString, keyColumn, key, resultColumn);
}

// With the key 7 in rows 2 and 5, the result is row 2's cell as text.
std::string CDataTable::LookupStringByInt64(std::string_view keyColumn, int64_t key, std::string_view resultColumn) const
{
    return LookupBy(*this, &CDataTable::FindRowInt64, &CDataTable::GetString, keyColumn, key, resultColumn);
}

// The template deduces the key type from both the find and the key argument, and the two must
// agree exactly: an int key paired with the 64-bit find does not compile.
std::string CDataTable::LookupStringByInt(std::string_view keyColumn, int key, std::string_view resultColumn) const
{
    return LookupBy(*this, &CDataTable::FindRowInt, &CDataTable::GetString, keyColumn, key, resultColumn);
}

std::string CDataTable::LookupStringByDouble(std::string_view keyColumn, double key, std::string_view resultColumn) const
{
    return LookupBy(*this, &CDataTable::FindRowDouble, &CDataTable::GetString, keyColumn, key, resultColumn);
}

int64_t CDataTable::LookupInt64ByInt64(std::string_view keyColumn, int64_t key, std::string_view resultColumn) const
{
    return LookupBy(*this, &CDataTable::FindRowInt64, &CDataTable::GetInt64, keyColumn, key, resultColumn);
}

int64_t CDataTable::LookupInt64ByInt(std::string_view keyColumn, int key, std::string_view resultColumn) const
{
    return LookupBy(*this, &CDataTable::FindRowInt, &CDataTable::GetInt64, keyColumn, key, resultColumn);
}

int64_t CDataTable::LookupInt64ByString(std::string_view keyColumn, std::string_view key, std::string_view resultColumn) const
{
    return LookupBy(*this, &CDataTable::FindRowString, &CDataTable::GetInt64, keyColumn, key, resultColumn);
}

int64_t CDataTable::LookupInt64ByDouble(std::string_view keyColumn, double key, std::string_view resultColumn) const
{
    return LookupBy(*this, &CDataTable::FindRowDouble, &CDataTable::GetInt64, keyColumn, key, resultColumn);
}

// Key and result widths are independent: the search takes all 64 bits of the key, and only the
// result is an int.
int CDataTable::LookupIntByInt64(std::string_view keyColumn, int64_t key, std::string_view resultColumn) const
{
    return LookupBy(*this, &CDataTable::FindRowInt64, &CDataTable::GetInt, keyColumn, key, resultColumn);
}

// A 64-bit key passed here narrows before the search, so 4294967303 ordinarily becomes 7 and is
// looked up as 7.
int CDataTable::LookupIntByInt(std::string_view keyColumn, int key, std::string_view resultColumn) const
{
    return LookupBy(*this, &CDataTable::FindRowInt, &CDataTable::GetInt, keyColumn, key, resultColumn);
}

int CDataTable::LookupIntByString(std::string_view keyColumn, std::string_view key, std::string_view resultColumn) const
{
    return LookupBy(*this, &CDataTable::FindRowString, &CDataTable::GetInt, keyColumn, key, resultColumn);
}

int CDataTable::LookupIntByDouble(std::string_view keyColumn, double key, std::string_view resultColumn) const
{
    return LookupBy(*this, &CDataTable::FindRowDouble, &CDataTable::GetInt, keyColumn, key, resultColumn);
}

// An integer key passed here becomes a double first; above 2^53 neighbours can merge, as
// 9007199254740993 becomes 9007199254740992.
double CDataTable::LookupDoubleByDouble(std::string_view keyColumn, double key, std::string_view resultColumn) const
{
    return LookupBy(*this, &CDataTable::FindRowDouble, &CDataTable::GetDouble, keyColumn, key, resultColumn);
}

double CDataTable::LookupDoubleByInt64(std::string_view keyColumn, int64_t key, std::string_view resultColumn) const
{
    return LookupBy(*this, &CDataTable::FindRowInt64, &CDataTable::GetDouble, keyColumn, key, resultColumn);
}

double CDataTable::LookupDoubleByInt(std::string_view keyColumn, int key, std::string_view resultColumn) const
{
    return LookupBy(*this, &CDataTable::FindRowInt, &CDataTable::GetDouble, keyColumn, key, resultColumn);
}

double CDataTable::LookupDoubleByString(std::string_view keyColumn, std::string_view key, std::string_view resultColumn) const
{
    return LookupBy(*this, &CDataTable::FindRowString, &CDataTable::GetDouble, keyColumn, key, resultColumn);
}
