/*
 * Keeps a list of names parallel to the inherited table pointers, so that a table can be found by
 * name. Each method here changes both lists by the same positions, since GetTable uses an index
 * found in the names to read the tables.
 */
#include "NameDataTableArray.h"

#include <stdexcept>

int64_t CNameDataTableArray::Add(std::string_view name, CDataTable* table)
{
    m_names.emplace_back(name);
    push_back(table);
    return static_cast<int64_t>(size()) - 1;
}

void CNameDataTableArray::InsertAt(int64_t position, std::string_view name, CDataTable* table)
{
    if (position < 0) throw std::invalid_argument("negative table position");
    const size_t at = static_cast<size_t>(position);
    // With two tables, inserting at 5 first pads both lists to five entries, and the new one makes
    // six.
    if (at > size())
    {
        resize(at, nullptr);
        m_names.resize(at);
    }
    insert(begin() + position, table);
    m_names.insert(m_names.begin() + position, std::string(name));
}

void CNameDataTableArray::RemoveAt(int64_t position, int64_t count)
{
    const int64_t length = static_cast<int64_t>(size());
    // Comparing count with length - position avoids the overflow that position + count could have.
    if (position < 0 || count < 0 || position > length || count > length - position)
        throw std::invalid_argument("table range outside the array");
    erase(begin() + position, begin() + position + count);
    m_names.erase(m_names.begin() + position, m_names.begin() + position + count);
}

void CNameDataTableArray::RemoveAll()
{
    clear();
    m_names.clear();
}

int64_t CNameDataTableArray::FindName(std::string_view name) const { return m_names.Find(name); }

CDataTable* CNameDataTableArray::GetTable(std::string_view name) const
{
    int64_t position = FindName(name);
    // Null can also mean that the name exists but holds a null table, as padding entries do.
    return position < 0 ? nullptr : (*this)[static_cast<size_t>(position)];
}
